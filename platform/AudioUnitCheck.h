#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ql::AudioUnitCheck {

struct Outcome {
    bool passed = false;
    std::vector<std::string> lines;  // what was checked, the verdict last
};

// The Components folders of $HOME/Library/Audio/Plug-Ins and /Library/Audio/Plug-Ins.
std::vector<std::filesystem::path> standardFolders();

// Finds the Audio Unit with these four-character codes among the
// .component bundles of `folders` and checks its Info.plist, seal and
// executable without loading anything.
Outcome validate(const std::string& type, const std::string& subtype, const std::string& maker,
                 const std::vector<std::filesystem::path>& folders);

}  // namespace ql::AudioUnitCheck
