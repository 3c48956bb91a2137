/*
 * Asks pkgutil which of the maker's packages a volume has recorded and which paths each one lists.
 * The queries run the tool and split its output into lines; `forgetCommand` only builds a command
 * and leaves running it to the caller. All of them put the same volume arguments first, so they
 * refer to the same volume.
 */
#include "engine/PkgReceipts.h"

#include <algorithm>

#include "platform/Shell.h"
#include "platform/ToolPaths.h"

namespace ql {

namespace {

// Blank lines and the end after a final newline add nothing: "a\n\nb\n" gives "a" and "b".
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> runPkgutil(std::vector<std::string> arguments) {
    return nonEmptyLines(Shell::run(ToolPaths::path(ToolPaths::pkgutil), arguments).out);
}

}  // namespace

std::vector<std::string> PkgReceipts::volumeArguments() const {
    if (volume == "/") return {};
    return {"--volume", volume.string()};
}

std::vector<std::string> PkgReceipts::packages() const {
    auto args = volumeArguments();
    args.push_back("--pkgs=com\\.quellon\\..*");
    auto lines = runPkgutil(args);
    // The prefix is checked again on each line, so output that is not a package name of the maker
    // is dropped; the order stays.
    std::erase_if(lines, [](const std::string& l) { return !l.starts_with("com.quellon."); });
    return lines;
}

std::vector<std::string> PkgReceipts::files(const std::string& package) const {
    auto args = volumeArguments();
    args.push_back("--files");
    args.push_back(package);
    return runPkgutil(args);
}

// Runs pkgutil once for the list and once more per package until one matches. The comparison is
// exact, so a leading "/" or "./" would prevent a match.
std::optional<std::string> PkgReceipts::owner(const std::string& relativePath) const {
    for (const std::string& pkg : packages()) {
        const auto listed = files(pkg);
        if (std::find(listed.begin(), listed.end(), relativePath) != listed.end()) return pkg;
    }
    return std::nullopt;
}

std::vector<std::string> PkgReceipts::forgetCommand(const std::string& package) const {
    std::vector<std::string> cmd{ToolPaths::path(ToolPaths::pkgutil)};
    for (auto& a : volumeArguments()) cmd.push_back(a);
    cmd.push_back("--forget");
    cmd.push_back(package);
    return cmd;
}

}  // namespace ql
