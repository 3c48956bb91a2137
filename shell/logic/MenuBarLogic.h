#pragma once

#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The menu-bar panel: status, the updates and plugins lines, one line per
// active job, and whether "Update all" is offered.
struct MenuBarLogic {
    struct JobLine {
        std::string id;
        std::string text;
        double progress = 0;
    };

    std::string statusText;
    // Palette token: "ok" for a good status, "warn" for every other.
    std::string dotColor;
    std::string updatesLine;
    std::string pluginsLine;
    std::vector<JobLine> jobs;
    bool showUpdateAll = false;

    static MenuBarLogic of(const AppModel& model);

    static std::string updatesLineFor(size_t updates);
    static std::string pluginsLineFor(size_t installed);
    static std::string dotColorFor(Pill::Tone tone) { return tone == Pill::Tone::ok ? "ok" : "warn"; }
};

}  // namespace ql
