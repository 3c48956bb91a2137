#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql::Unicode {

// Full Unicode lower-casing, independent of the user's locale.
std::string lowercased(std::string_view utf8);

// Removes leading and trailing tabs and space separators (category Zs);
// line breaks stay.
std::string trimmingWhitespace(std::string_view utf8);

// Removes white space and line breaks (Unicode White_Space) at both ends.
std::string trimmingWhitespaceAndNewlines(std::string_view utf8);

// True when the text is not empty and every code point has a numeric type
// (decimal digits and other numerals).
bool isAllNumeric(std::string_view utf8);

// The first `count` user-perceived characters (grapheme clusters) of valid UTF-8 text.
std::string firstCharacters(const std::string& text, size_t count);

// At most this many combining marks stay on one character: enough for every
// written language, too few to stack a column of accents over the window.
inline constexpr size_t shownMarks = 4;

// Outside text as a view may show it: ill-formed UTF-8 replaced, at most
// `maxMarks` combining marks (categories Mn, Mc, Me) kept on each
// user-perceived character, and at most `maxCharacters` of those characters.
std::string shownText(std::string_view text, size_t maxCharacters = SIZE_MAX, size_t maxMarks = shownMarks);

}  // namespace ql::Unicode
