#pragma once

#include <string_view>

namespace ql {

// True when outside text can stand as exactly one path component: not empty,
// not "." or "..", and without "/" or NUL.
inline bool isPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace ql
