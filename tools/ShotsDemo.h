#pragma once

#include <map>
#include <string>
#include <string_view>

#include "core/Catalogue.h"
#include "engine/InstalledProduct.h"

namespace ql::Shots {

// The products whose versions the update screens' shots bump, in order.
inline constexpr std::string_view demoProducts[] = {"solstice", "cairn", "tessera", "squeeze-mini"};
inline constexpr std::string_view demoNote = "Sample release note (demo shot).";

// The installed version with its third part raised by one (missing parts
// count as 0): "2.1" gives "2.1.1", "3.0.0.7" gives "3.0.1.7".
std::string bumped(std::string_view installedVersion);

// A copy of `catalogue` in which every installed demo product offers the
// bumped version, with the demo note where it had no notes; nothing else changes.
Catalogue withDemoVersions(Catalogue catalogue, const std::map<std::string, InstalledProduct>& installed);

}  // namespace ql::Shots
