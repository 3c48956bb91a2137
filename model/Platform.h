#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// What the model asks of the desktop. The windowed app implements the parts
// that need a window; the command line and the self-test use the headless
// one, so nothing there opens a browser or shows a notification.
class Platform {
public:
    virtual ~Platform() = default;

    // "light", "dark", or anything else to follow the desktop.
    virtual void applyAppearance(std::string_view appearance) = 0;

    // Opens a web address in the user's browser; false when nothing was opened.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the files, selected, in the file manager; `done` (when set) gets
    // false when no file manager showed them, and runs on the main queue.
    virtual void reveal(const std::vector<std::filesystem::path>& files, std::function<void(bool)> done) = 0;
    void reveal(const std::filesystem::path& file) { reveal(std::vector{file}, {}); }
    // Brings the application's window to the front.
    virtual void activate() = 0;

    virtual void copyToClipboard(const std::string& text) = 0;
    virtual std::string clipboardText() const = 0;

    // Asks where to save a file; `done` gets none when the user cancelled.
    // `done` runs on the main queue.
    virtual void chooseSaveLocation(const std::string& suggestedName,
                                    std::function<void(std::optional<std::filesystem::path>)> done) = 0;
    // Asks for a folder in the desktop's own chooser, opened at `start`;
    // `done` gets none when the user cancelled and runs on the main queue.
    // False when no chooser can be shown here (`done` is then never called).
    virtual bool chooseFolder(const std::filesystem::path& start,
                              std::function<void(std::optional<std::filesystem::path>)> done) = 0;

    // Whether this process can show notifications at all (a desktop session
    // that knows the application); without, nothing is asked or recorded.
    virtual bool canNotify() const { return true; }
    // `done` gets whether notifications may be shown; it runs on the main queue.
    virtual void requestNotificationPermission(std::function<void(bool)> done) = 0;
    virtual void notify(const std::string& identifier, const std::string& title, const std::string& body) = 0;

    // The login item: registered and enabled.
    virtual bool loginItemEnabled() const = 0;
    // Throws CenterError with the system's reason when it is refused.
    virtual void setLoginItemEnabled(bool enabled) = 0;

    // Names of the known music hosts running now, first-seen order.
    virtual std::vector<std::string> runningHosts() const = 0;
    // Makes the system rebuild its Audio Unit list; never fails.
    virtual void refreshAudioUnits() = 0;
};

}  // namespace ql
