#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

#include "core/HttpConfig.h"
#include "core/HttpHeaders.h"
#include "core/HttpRequest.h"
#include "core/HttpResponse.h"

namespace ql {

// The Center's one way onto the network, on libcurl. Each call is a fresh
// transfer that shares nothing with any other: no cookies, no cache, no
// .netrc, no stored credentials; TLS is always verified; https only, plain
// http only to this computer, for every redirect as well.
//
// Calls block; a stop request cancels the transfer promptly and ends the call
// with Cancelled. A failure without a usable reply throws TransportError.
class HttpTransport {
public:
    // The reply's head, told once, after redirects and interim replies.
    struct Head {
        long status = 0;
        HttpHeaders headers;
        int64_t expectedLength = -1;  // -1 when unknown
    };

    struct Handlers {
        // Answer false to cancel the transfer.
        std::function<bool(const Head&)> onHead;
        // Each piece of the body in order; answer false to cancel the transfer.
        std::function<bool(std::string_view)> onChunk;
    };

    enum class End {
        completed,
        stoppedByHandler,  // a handler answered false
    };

    explicit HttpTransport(HttpConfig config = HttpConfig::qlEphemeral()) : config_(config) {}

    const HttpConfig& config() const { return config_; }

    // Awaits the whole body. With `maxBody`, a longer body stops the transfer
    // and comes back as `bodyOverLimit` with the reply's status and headers.
    HttpResponse exchange(const HttpRequest& request, std::stop_token stop = {},
                          std::optional<size_t> maxBody = std::nullopt) const;

    // Hands the head and then each piece of the body to `handlers` as they
    // arrive, on the calling thread.
    End stream(const HttpRequest& request, const Handlers& handlers, std::stop_token stop = {}) const;

private:
    HttpConfig config_;
};

}  // namespace ql
