/*
 * Removes one named attribute from each path given, carries on past a path that fails, and tells
 * of the failure in the exit status.
 */
#include <cstdio>

#include "platform/Xattr.h"
#include "core/Utf8.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

namespace {

constexpr const char* usage = "usage: xattr -d [-r] NAME PATH...";

}  // namespace

int xattr(const std::vector<std::string>& args) {
    bool remove = false, recursive = false, options = true;
    std::vector<std::string> operands;
    for (const auto& a : args) {
        // The first argument that is no option ends the options: in "-d NAME -r" the -r is taken
        // as a path.
        if (options && a.size() > 1 && a[0] == '-') {
            for (char c : a.substr(1)) {
                if (c == 'd')
                    remove = true;
                else if (c == 'r')
                    recursive = true;
                else
                    return failure("xattr", std::string("unknown option -") + c + "; " + usage);
            }
        } else {
            options = false;
            operands.push_back(a);
        }
    }
    // operands[0] is the attribute's name and the paths start at 1, so fewer than two operands
    // leave nothing to work on.
    if (!remove || operands.size() < 2) return failure("xattr", usage);
    int status = 0;
    for (size_t i = 1; i < operands.size(); ++i) {
        std::vector<std::string> faults;
        if (recursive) {
            faults = Xattr::removeRecursive(operands[i], operands[0]);
        } else {
            // Without -r only the path itself: a folder's contents are left alone.
            faults = Xattr::removeOne(operands[i], operands[0]);
        }
        for (const auto& f : faults) std::fprintf(stderr, "xattr: %s\n", oneLine(f).c_str());
        // Never set back to 0, so one failed path decides the status even when later ones succeed.
        if (!faults.empty()) status = 1;
    }
    return status;
}

}  // namespace ql::tools
