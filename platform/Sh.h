#pragma once

#include <string>
#include <string_view>

namespace ql::Sh {

// One word for a POSIX shell, whatever the text holds: the text in single
// quotes, each single quote written as '\''.
std::string q(std::string_view text);

}  // namespace ql::Sh
