#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ql::Log {

// The log file: QL_CENTER_LOG when set, else ~/Library/Logs/Quellon/Center.log.
// Decided once, at first use.
const std::filesystem::path& url();

// The single older file: the log's path with its extension replaced by "1.log".
std::filesystem::path rotatedUrl();

// Appends one time-stamped, masked line; never fails as far as the caller sees.
void write(std::string_view message);

// The text with bearer tokens and token values masked as "<hidden>".
std::string redact(std::string_view text);

// The last `count` non-empty lines of the current log file, oldest first.
std::vector<std::string> tail(size_t count = 200);

}  // namespace ql::Log
