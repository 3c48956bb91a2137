#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace ql {

// A failure of the web service or of talking to it. `code` lets callers
// branch; `message` is the sentence the user sees, unchanged.
class ApiError : public std::exception {
public:
    std::string code;
    std::string message;
    int64_t status = 0;
    std::optional<int64_t> retryAfter;

    ApiError(std::string code, std::string message, int64_t status = 0,
             std::optional<int64_t> retryAfter = std::nullopt);

    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const ApiError& other) const;

    static const ApiError& offline();
    static const ApiError& notOnline();
    static const ApiError& signedOut();
    static const ApiError& sessionEnded();
    static const ApiError& server();
    static ApiError odd(int64_t status);
};

}  // namespace ql
