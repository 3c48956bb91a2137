#pragma once

#include <string>
#include <vector>

#include "core/PillTone.h"
#include "model/AppModel.h"
#include "pages/logic/ButtonSpec.h"

namespace ql {

// What the Updates page shows: the Center card, the two tabs and their lists.
struct UpdatesView {
    enum class List { installed, updates, upToDate };

    struct UpdateRow {
        std::string id;
        std::string name;
        std::string installedVersion;
        std::string latest;
        std::string firstNote;
        std::vector<std::string> moreNotes;
        std::string size;
        // "job" (phase and progress shown), "update" (the button) or "missing" (no file on the server).
        std::string state;
        std::string phase;
        std::string percent;
        double progress = 0;
        bool operator==(const UpdateRow&) const = default;
    };
    struct InstalledRow {
        std::string id;
        std::string name;
        std::string formats;
        std::string version;
        std::string pill;
        Pill::Tone tone = Pill::Tone::ok;
        bool operator==(const InstalledRow&) const = default;
    };

    std::string tab;
    bool checking = false;
    bool updateAllEnabled = false;
    bool centerAvailable = false;
    std::string centerTitle;
    std::string centerLine;
    ButtonSpec centerButton;
    int availableCount = 0;
    int installedCount = 0;
    std::string status;
    std::string statusTip;
    List list = List::upToDate;
    std::string upToDateText;
    std::vector<UpdateRow> updates;
    std::vector<InstalledRow> installed;

    static constexpr const char* available = "Available";
    static constexpr const char* installedTab = "Installed";

    static UpdatesView make(const AppModel& model, const std::string& tab);
    static UpdatesView make(const AppModel& model, const std::string& tab, const std::string& time);

    // The badges of the installed formats, sorted by their catalogue strings.
    static std::string formatLine(const InstalledProduct* installed);
    // The toast after "Check for updates" for n products with a newer version.
    static std::string checkedToast(size_t n);
    // Refreshes the catalogue, then reads the Center's feed quietly, then says
    // how many updates there are. Runs to its end whatever the page does.
    static Task<void> checkForUpdates(const std::shared_ptr<AppModel>& model);
};

}  // namespace ql
