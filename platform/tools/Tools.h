#pragma once

#include <string>
#include <vector>

// The stand-in tools of the multi-call program; each takes its arguments
// without the program name and returns the exit status.
namespace ql::tools {

int ditto(const std::vector<std::string>& args);
int codesign(const std::vector<std::string>& args);
int pkgutil(const std::vector<std::string>& args);
int xattr(const std::vector<std::string>& args);
int auval(const std::vector<std::string>& args);

// Prints "<tool>: <text>" to standard error and returns 1.
int failure(const char* tool, const std::string& text);

}  // namespace ql::tools
