#pragma once

namespace ql::Main {

// Registers the shipped fonts, then runs the first command-line mode that
// applies and returns its exit status, or starts the windowed app.
int main(int argc, char** argv);

}  // namespace ql::Main
