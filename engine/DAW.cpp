/*
 * Finds running music hosts by comparing bundle identifiers with a fixed prefix table, and kills
 * the Audio Unit registrar process so that the system starts it afresh.
 */
#include "engine/DAW.h"

#include <algorithm>

#include "core/Unicode.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"

namespace ql::DAW {

const std::vector<Host>& known() {
    static const std::vector<Host> hosts = {
        {"com.apple.logic", "Logic Pro"},       {"com.ableton.live", "Ableton Live"},
        {"com.steinberg.cubase", "Cubase"},     {"com.steinberg.nuendo", "Nuendo"},
        {"com.presonus.studioone", "Studio One"}, {"com.cockos.reaper", "Reaper"},
        {"com.bitwig", "Bitwig Studio"},        {"com.apple.garageband", "GarageBand"},
        {"com.apple.mainstage", "MainStage"},
    };
    return hosts;
}

std::vector<std::string> running(const Workspace& workspace) {
    std::vector<std::string> names;
    for (const auto& app : workspace.runningApplications()) {
        if (!app.bundleId) continue;
        const std::string id = Unicode::lowercased(*app.bundleId);
        for (const Host& h : known()) {
            // Both sides are lowered, so case does not matter, and any ending is accepted:
            // "com.apple.logic10" matches "com.apple.logic".
            if (!id.starts_with(Unicode::lowercased(h.prefix))) continue;
            // Several running applications can map to one host; the search keeps its name single
            // and in first-seen order.
            if (std::find(names.begin(), names.end(), h.name) == names.end()) names.emplace_back(h.name);
            break;
        }
    }
    return names;
}

void refreshAudioUnits() {
    // The result is ignored, so it does not matter if no registrar was running to be killed.
    Shell::run(ToolPaths::path(ToolPaths::killall), {"-9", "AudioComponentRegistrar"});
}

}  // namespace ql::DAW
