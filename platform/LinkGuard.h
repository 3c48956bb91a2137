#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ql::LinkGuard {

// True when `rel` names something inside a tree: relative, not empty, and
// made of plain names ("." segments allowed, no "..").
bool isPlainRelative(std::string_view rel);

// True when a link at `linkRel` (relative to `root`, its parent folders real
// folders) with the text `target` resolves to a place inside `root`. Links
// already in the tree are followed as the system would follow them, so a
// chain of links cannot step out where each one alone seems to stay in.
// Absolute targets and loops count as outside, and so does a way through
// anything that cannot be looked at (a path too long, a folder that cannot
// be searched).
bool staysInside(const std::filesystem::path& root, const std::filesystem::path& linkRel,
                 const std::string& target);

}  // namespace ql::LinkGuard
