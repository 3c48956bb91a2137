#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ql {

// The application's login item as an XDG autostart entry:
// $XDG_CONFIG_HOME/autostart/<app id>.desktop.
class LoginItem {
public:
    std::filesystem::path entry;
    std::vector<std::string> command;  // the program and its arguments

    LoginItem(std::filesystem::path entry, std::vector<std::string> command)
        : entry(std::move(entry)), command(std::move(command)) {}

    // The Center's own entry, starting the running executable.
    static LoginItem center();
    static std::filesystem::path autostartFolder();

    // The entry exists and is not hidden or switched off.
    bool enabled() const;
    // Writes or deletes the entry; throws CenterError when the folder or
    // file cannot be written.
    void setEnabled(bool on) const;

    // An Exec value: each argument quoted by the Desktop Entry rules, then
    // escaped as a string value.
    static std::string execLine(const std::vector<std::string>& command);
};

}  // namespace ql
