/*
 * Checks an Audio Unit bundle from its files alone, without loading its code, and reports in text
 * lines that end with a verdict. validate tests the three codes, lets find pick the first bundle
 * that declares them, then checks the property list, the component's entry, the seal and the
 * executable in that order. The first failure ends the run, so the lines also show how far it got.
 */
#include "platform/AudioUnitCheck.h"

#include <cstdlib>
#include <optional>
#include <sys/stat.h>

#include "core/Format.h"
#include "platform/CodeSeal.h"
#include "platform/Plist.h"

namespace ql::AudioUnitCheck {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a link to a folder does not count as one.
bool isRealFolder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Four bytes of printable ASCII, spaces included: "abc " passes, while a tab or an accented letter
// in UTF-8 fails.
bool isFourCharCode(const std::string& s) {
    if (s.size() != 4) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// All three codes must match exactly, case included. A missing key matches nothing.
bool declares(plist_t component, const std::string& type, const std::string& subtype, const std::string& maker) {
    return Plist::string(component, "type") == type && Plist::string(component, "subtype") == subtype &&
           Plist::string(component, "manufacturer") == maker;
}

// component is a node inside the tree of info, so the two travel together and component must not
// be used once info is gone.
struct Match {
    fs::path bundle;
    Plist info;
    plist_t component = nullptr;
};

// The first match wins, so the order of the folders matters: with standardFolders a bundle in the
// user's folder hides one with the same codes in the shared folder.
std::optional<Match> find(const std::string& type, const std::string& subtype, const std::string& maker,
                          const std::vector<fs::path>& folders) {
    for (const auto& folder : folders) {
        std::error_code ec;
        // A folder that is missing or unreadable sets ec, which ends its loop without an
        // exception, and the search goes on with the next folder.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            auto ext = p.extension().string();
            // The empty test must come first: substr(1), which drops the dot, throws on an empty
            // string.
            if (ext.empty() || Format::from(ext.substr(1)) != Format::au || !isRealFolder(p)) continue;
            auto info = Plist::read(p / "Contents" / "Info.plist");
            // A bundle whose property list cannot be used is passed over, so it does not stop the
            // search for another.
            if (!info || !info->isDictionary()) continue;
            plist_t list = Plist::item(info->node(), "AudioComponents");
            if (!list || plist_get_node_type(list) != PLIST_ARRAY) continue;
            for (uint32_t i = 0; i < plist_array_get_size(list); ++i) {
                plist_t c = plist_array_get_item(list, i);
                if (c && plist_get_node_type(c) == PLIST_DICT && declares(c, type, subtype, maker))
                    return Match{p, std::move(*info), c};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<fs::path> standardFolders() {
    std::vector<fs::path> folders;
    // With HOME unset or empty only the shared folder is searched.
    if (const char* home = std::getenv("HOME"); home && *home)
        folders.push_back(fs::path(home) / "Library/Audio/Plug-Ins/Components");
    folders.push_back("/Library/Audio/Plug-Ins/Components");
    return folders;
}

Outcome validate(const std::string& type, const std::string& subtype, const std::string& maker,
                 const std::vector<fs::path>& folders) {
    Outcome o;
    // Adds the two closing lines and returns a copy of the outcome, so each check can leave with a
    // single return.
    auto failed = [&](std::string why) {
        o.lines.push_back("ERROR: " + why);
        o.lines.push_back("AU VALIDATION FAILED");
        o.passed = false;
        return o;
    };
    o.lines.push_back("VALIDATING AUDIO UNIT: '" + type + "' - '" + subtype + "' - '" + maker + "'");
    if (!isFourCharCode(type) || !isFourCharCode(subtype) || !isFourCharCode(maker))
        return failed("a component code is not four characters");
    auto match = find(type, subtype, maker, folders);
    if (!match) return failed("Cannot get Component's Name strings: no such component");
    o.lines.push_back("Component: " + match->bundle.string());

    plist_t info = match->info.node();
    // Later code reads CFBundleExecutable without testing for it, so this check has to stay ahead
    // of that.
    for (const char* key : {"CFBundleIdentifier", "CFBundleShortVersionString", "CFBundleVersion", "CFBundleExecutable"})
        if (!Plist::string(info, key)) return failed(std::string("Info.plist has no ") + key);
    auto name = Plist::string(match->component, "name");
    auto version = Plist::integer(match->component, "version");
    if (!name || name->empty()) return failed("the component has no name");
    if (!version) return failed("the component has no integer version");
    // The maker is the part before the first colon: "Maker: Echo" gives "Maker". Without a colon
    // find returns npos and the whole name is used.
    o.lines.push_back("Manufacturer String: " + name->substr(0, name->find(':')));
    o.lines.push_back("AudioUnit Name: " + *name);
    o.lines.push_back("Component Version: " + std::to_string(*version));
    o.lines.push_back("Info.plist: OK");

    auto faults = CodeSeal::verify(match->bundle, true);
    if (!faults.empty()) return failed("the seal does not hold: " + faults.front());
    o.lines.push_back("Seal: OK");

    std::string exeName = *Plist::string(info, "CFBundleExecutable");
    // The name becomes part of a path, so it must stay one plain file name: ".." or a slash could
    // lead out of the MacOS folder.
    if (exeName.empty() || exeName.find('/') != std::string::npos || exeName == "." || exeName == "..")
        return failed("CFBundleExecutable is not a file name");
    fs::path exe = match->bundle / "Contents" / "MacOS" / exeName;
    struct stat st {};
    // With lstat a link in place of the executable fails too, even if it points to a regular file.
    if (::lstat(exe.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return failed("the executable " + exe.string() + " is missing or not a file");
    o.lines.push_back("Executable: " + exe.string() + ": OK");
    o.lines.push_back("AU VALIDATION SUCCEEDED.");
    o.passed = true;
    return o;
}

}  // namespace ql::AudioUnitCheck
