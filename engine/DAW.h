#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/Workspace.h"

namespace ql::DAW {

struct Host {
    std::string_view prefix;
    std::string_view name;
};

// Music hosts by bundle-identifier prefix, in the order they are matched.
const std::vector<Host>& known();

// Names of the known hosts running now, first-seen order, no repeats.
std::vector<std::string> running(const Workspace& workspace = Workspace::shared());

// Makes the system rebuild its Audio Unit list; never fails.
void refreshAudioUnits();

}  // namespace ql::DAW
