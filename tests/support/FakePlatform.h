/*
 * Stands in for the desktop behind Platform: requests to act append a line of text to `calls`, and
 * the answers come from public fields that a test sets beforehand. Callbacks run before the method
 * returns, so what a model does in its callback is done when its request comes back. Plain queries
 * such as canNotify() leave `calls` alone. Nothing locks the fields, so keep one instance to one
 * thread.
 */
#pragma once

// A desktop for model tests: every call is recorded, nothing is shown.

#include <string>
#include <vector>

#include "core/CenterError.h"
#include "model/Platform.h"

namespace ql::test {

class FakePlatform : public Platform {
public:
    std::vector<std::string> calls;
    std::vector<std::string> hosts;
    std::string clipboard;
    bool loginItem = false;
    // When set, setLoginItemEnabled() throws a CenterError with this text and `loginItem` keeps
    // its old value.
    std::optional<std::string> loginItemRefusal;
    bool notifications = true;
    bool permission = true;
    std::optional<std::filesystem::path> saveAnswer;
    bool folderChooser = true;
    std::optional<std::filesystem::path> folderAnswer;
    bool opens = true;
    // Mutable because runningHosts() is const and still has to count its calls.
    mutable int hostQueries = 0;

    void applyAppearance(std::string_view appearance) override {
        calls.push_back("appearance " + std::string(appearance));
    }
    bool openURL(const std::string& url) override {
        calls.push_back("open " + url);
        return opens;
    }
    bool reveals = true;
    using Platform::reveal;
    void reveal(const std::vector<std::filesystem::path>& files, std::function<void(bool)> done) override {
        // One entry for each file, not for each call: an empty list records nothing, yet `done`
        // still gets its answer.
        for (const auto& file : files) calls.push_back("reveal " + file.string());
        if (done) done(reveals);
    }
    void activate() override { calls.push_back("activate"); }
    void copyToClipboard(const std::string& text) override {
        calls.push_back("copy " + text);
        clipboard = text;
    }
    std::string clipboardText() const override { return clipboard; }
    void chooseSaveLocation(const std::string& name,
                            std::function<void(std::optional<std::filesystem::path>)> done) override {
        calls.push_back("save " + name);
        done(saveAnswer);
    }
    bool chooseFolder(const std::filesystem::path& start,
                      std::function<void(std::optional<std::filesystem::path>)> done) override {
        calls.push_back("folder " + start.string());
        // Without a chooser `done` is never called, though the request is already recorded; an
        // empty `folderAnswer` does reach `done` and the result is true.
        if (!folderChooser) return false;
        done(folderAnswer);
        return true;
    }
    bool canNotify() const override { return notifications; }
    void requestNotificationPermission(std::function<void(bool)> done) override {
        calls.push_back("permission");
        done(permission);
    }
    void notify(const std::string& id, const std::string& title, const std::string& body) override {
        calls.push_back("notify " + id + " | " + title + " | " + body);
    }
    bool loginItemEnabled() const override { return loginItem; }
    void setLoginItemEnabled(bool on) override {
        calls.push_back(on ? "login on" : "login off");
        // The throw comes after the recording, so a refused attempt still shows in `calls`.
        if (loginItemRefusal) throw CenterError(*loginItemRefusal);
        loginItem = on;
    }
    std::vector<std::string> runningHosts() const override {
        ++hostQueries;
        return hosts;
    }
    void refreshAudioUnits() override { calls.push_back("refresh audio units"); }

    // With "open a" and "open b" recorded, count("open ") is 2; an empty prefix counts every
    // entry.
    size_t count(std::string_view prefix) const {
        size_t n = 0;
        for (const auto& c : calls)
            if (c.starts_with(prefix)) ++n;
        return n;
    }
};

}  // namespace ql::test
