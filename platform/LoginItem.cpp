/*
 * Keeps a desktop entry in the user's autostart folder, which makes the session run a command at
 * login. setEnabled writes the entry, with the command turned into its Exec value by execLine, or
 * deletes it; enabled reads it back and looks for the keys that switch it off. The file is the
 * only record of the setting, so a change made to it elsewhere shows at the next call.
 */
#include "platform/LoginItem.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/CenterError.h"
#include "core/UserFolders.h"
#include "core/Utf8.h"

namespace ql {
namespace {

std::filesystem::path runningExecutable() {
    std::error_code ec;
    // Without a readable link the bare name remains, which the session has to find through PATH.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("qlcenter") : p;
}

// An empty argument needs quotes, or it would vanish from the line. A percent sign is not in the
// list because execLine doubles it whether quoted or not.
bool needsQuotes(const std::string& arg) {
    if (arg.empty()) return true;
    for (char c : arg)
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos) return true;
    return false;
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// What a desktop file can hold: UTF-8 text without control characters other
// than tab and line feed (which the Exec escapes express).
bool writable(const std::string& arg) {
    if (!isStrictUtf8(arg)) return false;
    // Read as unsigned: with a signed char, the bytes of multi-byte UTF-8 characters would be
    // negative and fail the test against 0x20.
    for (unsigned char c : arg)
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
    return true;
}

}  // namespace

std::filesystem::path LoginItem::autostartFolder() {
    // A relative XDG_CONFIG_HOME is passed over like an unset one.
    if (const char* config = UserFolders::nonEmptyEnv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return std::filesystem::path(config) / "autostart";
    return UserFolders::home() / ".config/autostart";
}

LoginItem LoginItem::center() {
    return LoginItem(autostartFolder() / "com.quellon.center.desktop", {runningExecutable().string()});
}

// Three layers in a fixed order: quoting, doubling of percent signs, string escapes. The argument
// a$b becomes "a\$b" with its quotes, and then "a\\$b" in the file; 50% becomes 50%%.
std::string LoginItem::execLine(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& arg : command) {
        if (!line.empty()) line += ' ';
        std::string quoted;
        if (needsQuotes(arg)) {
            quoted = "\"";
            for (char c : arg) {
                if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
                quoted += c;
            }
            quoted += '"';
        } else {
            quoted = arg;
        }
        // Field codes: a literal percent is doubled.
        for (char c : quoted) {
            if (c == '%') line += '%';
            line += c;
        }
    }
    // As a string value, every backslash is escaped once more, and line breaks
    // cannot stand raw.
    std::string value;
    for (char c : line) {
        if (c == '\\') value += "\\\\";
        else if (c == '\n') value += "\\n";
        else if (c == '\t') value += "\\t";
        else if (c == '\r') value += "\\r";
        else value += c;
    }
    return value;
}

bool LoginItem::enabled() const {
    // Only a plain file with a [Desktop Entry] group is an entry the session starts.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(entry, ec)) return false;
    std::ifstream in(entry);
    if (!in) return false;
    std::string line;
    bool inEntry = false;
    bool sawEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Keys count only inside this group; a later group, such as one for an action, ends
            // it.
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        // Spaces around "=" do not count.
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = trim(line.substr(0, eq));
        const std::string value = trim(line.substr(eq + 1));
        // One of these is enough, wherever it stands in the group. The values are compared
        // exactly, and an entry with neither key counts as on.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return sawEntry;
}

void LoginItem::setEnabled(bool on) const {
    if (!on) {
        std::error_code ec;
        // Removing an entry that is not there is no error, so switching off twice succeeds.
        std::filesystem::remove(entry, ec);
        if (ec) throw CenterError(fmt::format("Could not remove {}.", entry.string()));
        return;
    }
    // Checked before anything is created, so a refused command leaves the disk as it was.
    for (const auto& arg : command)
        if (!writable(arg))
            throw CenterError("The Center's location cannot be written into a login item. Move the Center to a folder with a plainer name.");
    std::error_code ec;
    std::filesystem::create_directories(entry.parent_path(), ec);
    if (ec) throw CenterError(fmt::format("Could not create {}.", entry.parent_path().string()));
    const std::string text = fmt::format(
        "[Desktop Entry]\nType=Application\nName=Quellon Center\nExec={}\nTerminal=false\n"
        "X-GNOME-Autostart-enabled=true\n",
        execLine(command));
    AtomicFile::write(entry, text);
}

}  // namespace ql
