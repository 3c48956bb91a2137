#pragma once

#include <chrono>

namespace ql {

// What every request of the Center starts from: no credential store, no
// cookies, no cache (the transport keeps none of these at all), and two
// limits that callers raise on their own copy.
struct HttpConfig {
    // Longest wait for more data (connecting included).
    std::chrono::milliseconds requestTimeout{8000};
    // Longest whole transfer, redirects included.
    std::chrono::milliseconds resourceTimeout{20000};

    static HttpConfig qlEphemeral() { return HttpConfig{}; }
};

}  // namespace ql
