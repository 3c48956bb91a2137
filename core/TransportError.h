#pragma once

#include <exception>
#include <string>

#include <curl/curl.h>

namespace ql {

// The request got no usable HTTP reply: no connection, a time-out, a TLS
// failure, a refused address or redirect. Never a cancellation.
class TransportError : public std::exception {
public:
    TransportError(CURLcode code, std::string description)
        : code(code), description(std::move(description)) {}

    CURLcode code;
    std::string description;

    bool timedOut() const { return code == CURLE_OPERATION_TIMEDOUT; }
    const char* what() const noexcept override { return description.c_str(); }
};

}  // namespace ql
