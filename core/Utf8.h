#pragma once

#include <string>
#include <string_view>

namespace ql {

// RFC 3629 well-formedness, with the NUL byte refused as well.
bool isStrictUtf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD (NUL is kept).
std::string toValidUtf8(std::string_view bytes);

// Outside text made safe to print as part of one line: ill-formed sequences
// become U+FFFD and control characters are written as escapes (\n, \r, \t,
// \xNN for the other C0 ones and DEL, \uNNNN for C1), so that the text can
// neither start a line of its own nor drive a terminal.
std::string oneLine(std::string_view bytes);

}  // namespace ql
