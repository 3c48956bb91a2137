#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/HttpHeaders.h"

namespace ql {

struct HttpRequest {
    // Which redirects the transport follows by itself.
    enum class Redirects {
        any,         // any origin allowed by the protocol rule (plain fetches, downloads)
        sameOrigin,  // only to the request's own origin (API calls); others come back as the 3xx reply
    };

    std::string url;
    std::string method = "GET";
    // The request's own idle limit; the configuration's, when shorter, wins.
    std::chrono::milliseconds timeout{60000};
    // Sent exactly as given, in this order (after Host); the transport adds
    // only Host and Content-Length.
    HttpHeaders headers;
    std::optional<std::string> body;
    Redirects redirects = Redirects::any;
};

}  // namespace ql
