/*
 * Reads the command line into one action, a volume and operands, then either expands a package or
 * works on the receipts of the volume. The number of operands is checked for each action after the
 * reading, so options and operands may come in any order. A CenterError from the work ends as one
 * error line and status 1.
 */
#include <cstdio>
#include <optional>

#include "core/CenterError.h"
#include "platform/Package.h"
#include "platform/PackageReceiptDatabase.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

namespace {

constexpr const char* usage =
    "usage: pkgutil [--volume V] (--pkgs[=REGEX] | --files ID | --forget ID) | --expand PKG DIR | --expand-full PKG DIR";

}  // namespace

int pkgutil(const std::vector<std::string>& args) {
    std::string volume = "/";
    std::optional<std::string> action;
    std::vector<std::string> operands;
    // What a bare --pkgs searches with: it fits any identifier, so all are listed.
    std::string pattern = ".*";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--volume") {
            if (i + 1 >= args.size()) return failure("pkgutil", usage);
            // The index moves on as well, so that the loop does not take the volume for an
            // operand.
            volume = args[++i];
        } else if (a.rfind("--pkgs=", 0) == 0) {
            action = "--pkgs";
            // 7 is the length of "--pkgs=", so "--pkgs=abc" leaves "abc".
            pattern = a.substr(7);
        } else if (a == "--pkgs" || a == "--files" || a == "--forget" || a == "--expand" || a == "--expand-full") {
            if (action) return failure("pkgutil", usage);
            action = a;
        } else if (a.rfind("--", 0) == 0) {
            return failure("pkgutil", "unknown option " + a + "; " + usage);
        } else {
            operands.push_back(a);
        }
    }
    if (!action) return failure("pkgutil", usage);
    try {
        // Expansion is settled before the receipt database is opened, so --volume has no effect on
        // it.
        if (*action == "--expand" || *action == "--expand-full") {
            if (operands.size() != 2) return failure("pkgutil", usage);
            Package::expand(operands[0], operands[1], *action == "--expand-full");
            return 0;
        }
        PackageReceiptDatabase db(volume);
        if (*action == "--pkgs") {
            if (!operands.empty()) return failure("pkgutil", usage);
            for (const auto& id : db.packages(pattern)) std::printf("%s\n", id.c_str());
            return 0;
        }
        if (operands.size() != 1) return failure("pkgutil", usage);
        const std::string& id = operands[0];
        if (*action == "--files") {
            auto files = db.files(id);
            // An empty optional means that there is no receipt; a receipt with an empty list
            // prints nothing and still ends with 0.
            if (!files) return failure("pkgutil", "No receipt for '" + id + "' found at '" + volume + "'.");
            for (const auto& line : *files) std::printf("%s\n", line.c_str());
            return 0;
        }
        if (!db.forget(id)) return failure("pkgutil", "No receipt for '" + id + "' found at '" + volume + "'.");
        std::printf("Forgot package '%s' on '%s'.\n", id.c_str(), volume.c_str());
        return 0;
    } catch (const CenterError& e) {
        return failure("pkgutil", e.message);
    }
}

}  // namespace ql::tools
