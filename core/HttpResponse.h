#pragma once

#include <string>

#include "core/HttpHeaders.h"

namespace ql {

struct HttpResponse {
    long status = 0;
    HttpHeaders headers;
    std::string body;
    // The body grew past the caller's limit; the transfer was stopped there
    // and `body` is empty. The status and headers are the reply's.
    bool bodyOverLimit = false;
};

}  // namespace ql
