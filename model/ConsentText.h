#pragma once

#include <string>

namespace ql {

// The wording the user agrees to when turning the e-mails on.
struct ConsentText {
    std::string version;
    std::string text;
    bool fromServer = false;

    // The wording built into the application.
    static const ConsentText& bundled();

    bool operator==(const ConsentText&) const = default;
};

}  // namespace ql
