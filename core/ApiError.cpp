/*
 * Builds the errors shown to the user. Those with a fixed sentence are single shared objects, made
 * on first use and handed out by const reference, while odd() makes a new one each time because
 * its sentence contains the status.
 */
#include "core/ApiError.h"

#include <fmt/format.h>

namespace ql {

ApiError::ApiError(std::string code, std::string message, int64_t status,
                   std::optional<int64_t> retryAfter)
    : code(std::move(code)), message(std::move(message)), status(status), retryAfter(retryAfter) {}

// All four fields count, so two rate-limit errors with different waits are not equal.
bool ApiError::operator==(const ApiError& other) const {
    return code == other.code && message == other.message && status == other.status &&
           retryAfter == other.retryAfter;
}

// Initialising a local static is thread-safe, and throwing the returned reference throws a copy,
// so the shared object stays as it is.
const ApiError& ApiError::offline() {
    static const ApiError e("offline",
                            "The Center can't reach Quellon. Check your internet connection and try again.");
    return e;
}

const ApiError& ApiError::notOnline() {
    static const ApiError e("not_available", "This part of the Quellon service is not online yet.");
    return e;
}

const ApiError& ApiError::signedOut() {
    static const ApiError e("unauthorized",
                            "Sign in to your Quellon account first (Account in the sidebar).");
    return e;
}

// Its status stays 0 even when a 401 led to it; callers tell it apart by `code`.
const ApiError& ApiError::sessionEnded() {
    static const ApiError e("session_expired", "Your sign-in has expired. Please sign in again.");
    return e;
}

const ApiError& ApiError::server() {
    static const ApiError e("server", "Quellon had a problem on its side. Try again in a few minutes.");
    return e;
}

ApiError ApiError::odd(int64_t status) {
    return ApiError("bad_answer",
                    fmt::format("Quellon gave an answer the Center did not understand ({}). Try again "
                                "later, or update the Center.",
                                status),
                    status);
}

}  // namespace ql
