#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/IsoDate.h"

// Small wordings the management pages share.
namespace ql::ManageText {

// Every occurrence of `home` in `path` written as "~"; an empty home changes nothing.
std::string tilde(std::string_view path, std::string_view home);
// The same against the user's home folder.
std::string tilde(const std::filesystem::path& path);

// A byte count as a file size is usually written: decimal units, "Zero KB",
// "1 byte", "12 KB", "1.5 MB", "2.25 GB".
std::string fileSize(int64_t bytes);

// The time of day alone, in the short style of the user's locale.
std::string shortTime(Date when);
std::string shortTime(Date when, bool twelveHour);

// The host of a web address, or the whole text when it has none.
std::string hostOr(std::string_view address);

// The first `count` characters (UTF-8 sequences) of a text, all of a shorter one.
std::string firstCharacters(std::string_view text, size_t count);
inline std::string firstCharacter(std::string_view text) { return firstCharacters(text, 1); }

// A fraction as a whole percentage cut toward zero: 0.996 is "99%".
std::string percent(double progress);

// Items joined by a separator.
template <class Range>
std::string join(const Range& items, std::string_view separator) {
    std::string out;
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += separator;
        out += item;
        first = false;
    }
    return out;
}

}  // namespace ql::ManageText
