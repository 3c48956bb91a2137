/*
 * Validates one audio unit, named by type, subtype and manufacturer, against the standard folders,
 * prints the outcome's lines to standard output and returns 0 when it passed, otherwise 1.
 */
#include <cstdio>

#include "core/Utf8.h"
#include "platform/AudioUnitCheck.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

int auval(const std::vector<std::string>& args) {
    if (args.size() != 4 || args[0] != "-v") return failure("auval", "usage: auval -v TYPE SUBTYPE MANUFACTURER");
    auto outcome = AudioUnitCheck::validate(args[1], args[2], args[3], AudioUnitCheck::standardFolders());
    for (const auto& line : outcome.lines) std::printf("%s\n", oneLine(line).c_str());
    return outcome.passed ? 0 : 1;
}

}  // namespace ql::tools
