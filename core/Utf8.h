#pragma once

#include <string>
#include <string_view>

namespace ql {

// RFC 3629 well-formedness, with the NUL byte refused as well.
bool isStrictUtf8(std::string_view bytes);

// The text with every ill-formed sequence replaced by U+FFFD (NUL is kept).
std::string toValidUtf8(std::string_view bytes);

}  // namespace ql
