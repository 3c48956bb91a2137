#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql::FeedScanner {

// Small first-match scanners over the update feed's raw text. They work on
// the bytes as written: no entity is decoded and no markup is balanced, and
// each runs in time linear in the text, however hostile it is.

// The first "<name>text</name>" whose text holds no "<"; gives the text.
std::optional<std::string> tag(std::string_view text, std::string_view name);

// The first name="value" (the name anywhere, not as a whole word); gives the value.
std::optional<std::string> attr(std::string_view text, std::string_view name);

// The shortest text from the first `open` to the next `close`, both included.
std::optional<std::string_view> span(std::string_view text, std::string_view open, std::string_view close);

// Every such span, each search going on after the previous one.
std::vector<std::string_view> spans(std::string_view text, std::string_view open, std::string_view close);

// The text with every "<" + one or more characters other than ">" + ">" removed.
std::string stripTags(std::string_view text);

}  // namespace ql::FeedScanner
