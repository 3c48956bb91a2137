#pragma once

#include <string>

#include "core/MainQueue.h"
#include "model/Platform.h"

namespace ql {

// The desktop of the command line and the self-test: no window, so nothing
// is opened, revealed or notified; the login item and the running hosts are
// the system's own.
class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(MainQueue queue = MainQueue::shared()) : queue_(std::move(queue)) {}

    void applyAppearance(std::string_view) override {}
    bool openURL(const std::string&) override { return false; }
    using Platform::reveal;
    void reveal(const std::vector<std::filesystem::path>&, std::function<void(bool)>) override {}
    void activate() override {}
    void copyToClipboard(const std::string& text) override { clipboard_ = text; }
    std::string clipboardText() const override { return clipboard_; }
    void chooseSaveLocation(const std::string&,
                            std::function<void(std::optional<std::filesystem::path>)> done) override;
    // No window to show a chooser in.
    bool chooseFolder(const std::filesystem::path&,
                      std::function<void(std::optional<std::filesystem::path>)>) override {
        return false;
    }
    bool canNotify() const override { return false; }
    void requestNotificationPermission(std::function<void(bool)> done) override;
    void notify(const std::string&, const std::string&, const std::string&) override {}
    bool loginItemEnabled() const override;
    void setLoginItemEnabled(bool enabled) override;
    std::vector<std::string> runningHosts() const override;
    void refreshAudioUnits() override;

private:
    MainQueue queue_;
    std::string clipboard_;
};

}  // namespace ql
