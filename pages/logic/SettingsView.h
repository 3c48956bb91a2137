#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Format.h"
#include "model/AppModel.h"
#include "pages/logic/ButtonSpec.h"

namespace ql {

// What the Settings page shows and writes. Every control writes one field
// of the settings record (or calls one model operation) at once.
struct SettingsView {
    struct Option {
        std::string value;
        std::string label;
        bool on = false;
        bool operator==(const Option&) const = default;
    };
    struct FolderRow {
        std::string title;
        std::string subtitle;
        std::string path;
        bool operator==(const FolderRow&) const = default;
    };
    struct FormatBox {
        Format format;
        std::string label;
        bool checked = false;
        bool operator==(const FormatBox&) const = default;
    };

    std::vector<Option> scopes;
    std::string installForSubtitle;
    std::vector<FolderRow> folders;
    std::vector<FormatBox> formats;

    std::string cacheSubtitle;
    std::string downloadFolder;
    bool clearEnabled = false;
    bool keepDownloads = false;

    bool checkUpdatesOnLaunch = false;
    bool notifyUpdates = false;
    std::string centerTitle;
    std::string centerSubtitle;
    ButtonSpec centerButton;

    bool openAtLogin = false;
    std::vector<Option> appearances;

    std::string accountSubtitle;
    ButtonSpec accountButton;

    bool developer = false;
    std::string serverSubtitle;
    std::string server;

    // `cacheBytes` is the page's last reading of the cache; `developer`
    // whether a developer server override is set.
    static SettingsView make(AppModel& model, int64_t cacheBytes, bool developer, const std::string& home);
    static SettingsView make(AppModel& model, int64_t cacheBytes);

    // The formats list after ticking or unticking one box: in format order, no repeats.
    static std::vector<Format> withFormat(const std::vector<Format>& formats, Format format, bool on);
    static void setFormat(AppModel& model, Format format, bool on);
    static void setScope(AppModel& model, const std::string& value);
    static void setAppearance(AppModel& model, const std::string& value);
    static void setDownloadFolder(AppModel& model, const std::string& path);
    static void setKeepDownloads(AppModel& model, bool on);
    static void setCheckUpdatesOnLaunch(AppModel& model, bool on);
    static void setNotifyUpdates(AppModel& model, bool on);
    // "Change…": the desktop's folder chooser at the current download folder;
    // only a confirmed folder is stored, and a chooser that cannot be shown
    // is told in a toast.
    static void chooseDownloadFolder(AppModel& model);
    static constexpr const char* noFolderChooser =
        "No folder chooser could be opened here. The download folder stays as it is.";
    // Empties the cache, tells the user, and returns the size read afterwards.
    static int64_t clearCache(AppModel& model);
};

}  // namespace ql
