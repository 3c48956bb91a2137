/*
 * Reads codesign-style arguments and hands the bundles to CodeSeal to sign, display or verify. The
 * options are gathered first and one action is picked after the last argument: signing goes before
 * display, and display before verification. Verifying and displaying go through all bundles and
 * return 1 if one had trouble, while signing stops at the first error. Results and CodeSeal errors
 * go to standard error.
 */
#include <cstdio>
#include <optional>

#include "core/CenterError.h"
#include "core/Utf8.h"
#include "platform/CodeSeal.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

namespace {

constexpr const char* usage =
    "usage: codesign --verify [--deep] [--strict] BUNDLE | -dv [--verbose=N] BUNDLE | --sign - [--team T] BUNDLE";

int verify(const std::vector<std::string>& bundles, bool deep) {
    int status = 0;
    for (const auto& b : bundles) {
        auto faults = CodeSeal::verify(b, deep, b);
        for (const auto& line : faults) std::fprintf(stderr, "%s\n", oneLine(line).c_str());
        // Set but not returned, so one faulty bundle does not hide the faults of those after it.
        if (!faults.empty()) status = 1;
    }
    return status;
}

int display(const std::vector<std::string>& bundles) {
    int status = 0;
    for (const auto& b : bundles) {
        try {
            // Called before anything is printed, so a bundle that makes it throw shows only its
            // error line and no half-filled report.
            CodeSeal::Details d = CodeSeal::describe(b, b);
            if (!d.executable.empty()) std::fprintf(stderr, "Executable=%s\n", oneLine(d.executable.string()).c_str());
            std::fprintf(stderr, "Identifier=%s\n", oneLine(d.identifier).c_str());
            std::fprintf(stderr, "Format=bundle\n");
            std::fprintf(stderr, "TeamIdentifier=%s\n", d.team ? oneLine(*d.team).c_str() : "not set");
            std::fprintf(stderr, "Sealed Resources files=%zu\n", d.files);
        } catch (const CenterError& e) {
            std::fprintf(stderr, "%s\n", oneLine(e.what()).c_str());
            status = 1;
        }
    }
    return status;
}

int sign(const std::vector<std::string>& bundles, const std::optional<std::string>& team) {
    for (const auto& b : bundles) {
        try {
            // Bundles signed before a failing one stay signed; nothing is rolled back.
            CodeSeal::sign(b, team);
        } catch (const CenterError& e) {
            std::fprintf(stderr, "%s\n", oneLine(e.what()).c_str());
            return 1;
        }
    }
    return 0;
}

}  // namespace

int codesign(const std::vector<std::string>& args) {
    bool doVerify = false, doDisplay = false, deep = false;
    std::optional<std::string> identity, team;
    std::vector<std::string> bundles;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so the loop does not read it as an option
        // or a bundle. A leading dash is accepted, which is what lets "--sign -" work. None when
        // the list has ended.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (a == "--verify") {
            doVerify = true;
        } else if (a == "--display" || a == "-d") {
            doDisplay = true;
        } else if (a == "--deep") {
            deep = true;
        } else if (a == "--strict" || a.rfind("--strict=", 0) == 0 || a == "--force" || a == "-f" ||
                   a == "--verbose" || a.rfind("--verbose=", 0) == 0) {
            // Always strict; output does not depend on verbosity; sealing always replaces.
        } else if (a == "--sign" || a == "-s") {
            identity = value();
            if (!identity) return failure("codesign", usage);
        } else if (a == "--team") {
            team = value();
            // An empty team is refused here; leaving the option out is what passes no team to
            // sign.
            if (!team || team->empty()) return failure("codesign", usage);
        } else if (a.size() > 1 && a[0] == '-' && a[1] != '-') {
            // Bundled short options: -dv, -vvv, -fs.
            for (char c : a.substr(1)) {
                // v means verify only when no d came before it: "-v" verifies, and "-dv" just
                // displays. "-vd" sets both flags, and display wins below.
                if (c == 'd')
                    doDisplay = true;
                else if (c == 'v')
                    doVerify = doVerify || !doDisplay;
                else if (c != 'f')
                    return failure("codesign", std::string("unknown option -") + c + "; " + usage);
            }
        } else if (a.rfind("--", 0) == 0) {
            return failure("codesign", "unknown option " + a + "; " + usage);
        } else {
            // A lone "-" that is not an option's value also lands here, since the short-option
            // branch needs at least two characters.
            bundles.push_back(a);
        }
    }
    if (bundles.empty()) return failure("codesign", usage);
    if (identity) {
        // Only the ad-hoc identity: there is no key to sign with.
        if (*identity != "-") return failure("codesign", "only the identity \"-\" is available");
        return sign(bundles, team);
    }
    if (doDisplay) return display(bundles);
    if (doVerify) return verify(bundles, deep);
    return failure("codesign", usage);
}

}  // namespace ql::tools
