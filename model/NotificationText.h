#pragma once

#include <string>
#include <string_view>

namespace ql::NotificationText {

// A notification's title: valid UTF-8 with no NUL, as D-Bus strings must be.
std::string title(std::string_view text);

// A notification's body as plain text for a server that reads the body as
// markup: valid UTF-8 with no NUL, and "&", "<", ">", "\"", "'" written as
// entities, so no tag or link of the text is ever drawn.
std::string body(std::string_view text);

}  // namespace ql::NotificationText
