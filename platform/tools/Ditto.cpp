/*
 * Unpacks an archive into a folder or copies a tree, as the options pick, and touches the disk
 * only after the whole command line has been read and checked.
 */
#include <filesystem>
#include <system_error>

#include "core/CenterError.h"
#include "platform/SafeExtract.h"
#include "platform/TreeCopy.h"
#include "platform/tools/Tools.h"

namespace ql::tools {

namespace {

constexpr const char* usage = "usage: ditto [-x [-k]] SRC DEST";

}  // namespace

int ditto(const std::vector<std::string>& args) {
    bool extract = false, zip = false, options = true;
    std::vector<std::string> paths;
    for (const auto& a : args) {
        // After a bare -- an argument that begins with a dash is a path too; a lone "-" is a path
        // in either case.
        if (options && a == "--") {
            options = false;
        } else if (options && a.size() > 1 && a[0] == '-' && a[1] != '-') {
            // Letters may be bundled: -xk sets both flags, just as -x -k does.
            for (char c : a.substr(1)) {
                if (c == 'x')
                    extract = true;
                else if (c == 'k')
                    zip = true;
                else
                    return failure("ditto", std::string("unknown option -") + c + "; " + usage);
            }
        } else if (options && a.rfind("--", 0) == 0) {
            return failure("ditto", "unknown option " + a + "; " + usage);
        } else {
            paths.push_back(a);
        }
    }
    // -k only tells which kind of archive -x reads, so without -x it is refused; without -k the
    // archive is read as cpio.
    if (paths.size() != 2 || (zip && !extract)) return failure("ditto", usage);
    try {
        if (extract) {
            std::error_code ec;
            std::filesystem::create_directories(paths[1], ec);
            if (ec) return failure("ditto", paths[1] + ": " + ec.message());
            SafeExtract::unpack(paths[0], paths[1], zip ? SafeExtract::Kind::zip : SafeExtract::Kind::cpio);
        } else {
            TreeCopy::copy(paths[0], paths[1]);
        }
    } catch (const CenterError& e) {
        return failure("ditto", e.message);
    }
    return 0;
}

}  // namespace ql::tools
