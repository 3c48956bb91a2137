/*
 * Prints a notice to stdout and exits with status 1.
 */
#include <cstdio>

int main(int argc, char** argv) {
    std::puts("The windowed app is not built yet; use the command-line modes.");
    return 1;
}
