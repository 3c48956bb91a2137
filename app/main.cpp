/*
 * Forwards the process entry point to the namespaced `main` and returns its status.
 */
#include "app/Main.h"

int main(int argc, char** argv) { return ql::Main::main(argc, argv); }
