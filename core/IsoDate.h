#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ql {

using Date = std::chrono::system_clock::time_point;

// The earliest representable date, for "no date".
inline constexpr Date distantPast() { return Date::min(); }

namespace IsoDate {

// UTC, whole seconds, "Z": 2026-03-01T09:15:02Z.
std::string format(Date date);

// Reads exactly that form; fractional seconds or another zone are refused.
std::optional<Date> parse(std::string_view text);

}  // namespace IsoDate
}  // namespace ql
