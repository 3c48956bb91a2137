#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/Utf8.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

int failure(const char* tool, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", tool, oneLine(text).c_str());
    return 1;
}

}  // namespace ql::tools

namespace {

struct Tool {
    const char* name;
    int (*run)(const std::vector<std::string>&);
};

const Tool tools[] = {
    {"ditto", ql::tools::ditto},     {"codesign", ql::tools::codesign}, {"pkgutil", ql::tools::pkgutil},
    {"xattr", ql::tools::xattr},     {"auval", ql::tools::auval},
};

}  // namespace

// One program under five names: the name it was started by picks the tool
// ("qltool NAME ARGS" works too).
int main(int argc, char** argv) {
    // Archive names are UTF-8 whatever the caller's locale.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
    // The same zone the C library would take by itself; named, it is read
    // once instead of looked at again for every archive entry's time.
    ::setenv("TZ", ":/etc/localtime", 0);
    std::string self = argc > 0 ? argv[0] : "qltool";
    if (auto slash = self.rfind('/'); slash != std::string::npos) self = self.substr(slash + 1);
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (self == "qltool" && !args.empty()) {
        self = args.front();
        args.erase(args.begin());
    }
    for (const auto& tool : tools) {
        if (self != tool.name) continue;
        try {
            return tool.run(args);
        } catch (const std::exception& e) {
            return ql::tools::failure(tool.name, e.what());
        }
    }
    std::fprintf(stderr, "qltool: unknown tool %s (ditto, codesign, pkgutil, xattr, auval)\n", self.c_str());
    return 2;
}
