#pragma once

#include <optional>
#include <string>

namespace ql::App {

// The windowed Center. A link handed to a second start goes to the running
// one, and this start ends at once; otherwise the window opens, the link (if
// any) is opened in it, and this returns when the app quits.
int run(int argc, char** argv, const std::optional<std::string>& link);

}  // namespace ql::App
