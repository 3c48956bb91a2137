#pragma once

#include <exception>
#include <string>

namespace ql {

// Every failure of the Center that is not the web service's: one sentence
// for the user, shown as it is.
class CenterError : public std::exception {
public:
    std::string message;

    explicit CenterError(std::string message) : message(std::move(message)) {}
    const char* what() const noexcept override { return message.c_str(); }
    bool operator==(const CenterError& other) const { return message == other.message; }
};

}  // namespace ql
