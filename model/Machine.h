#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ql::Machine {

// The host name without its last ".local" (any case) and what follows; empty
// when it cannot be read.
std::string computerName();
std::string computerName(std::string_view hostName);

// The system from os-release, e.g. "Debian GNU/Linux 12 (bookworm)"; "Linux " in front of a name that does not say so.
std::string osVersion();
std::string osVersion(const std::filesystem::path& osRelease);

// The hardware model from the firmware tables ("<vendor> <product>"); empty when unreadable.
std::string model();
std::string model(const std::filesystem::path& dmiFolder);

// The processor's name from /proc/cpuinfo; empty when unreadable.
std::string chip();
std::string chip(const std::filesystem::path& cpuinfo);

}  // namespace ql::Machine
