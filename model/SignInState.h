/*
 * Holds one stage of a sign-in together with the details that belong to it. The factories are the
 * way to build a stage with details, and each sets only the fields its kind uses; the rest stay
 * empty.
 */
#pragma once

#include <string>

#include "core/IsoDate.h"

namespace ql {

// Where a device-code sign-in stands; the sign-in sheet renders it.
class SignInState {
public:
    enum class Kind { waiting, failed, idle, starting };

    static SignInState idle() { return SignInState(Kind::idle); }
    static SignInState starting() { return SignInState(Kind::starting); }
    // Only the message is filled in; codes and pages of an earlier waiting state are not carried
    // over.
    static SignInState failed(std::string message) {
        SignInState s(Kind::failed);
        s.message_ = std::move(message);
        return s;
    }
    // The only state with a code, pages and an expiry. The expiry is stored, not watched: the kind
    // stays `waiting` after that time until another state is assigned.
    static SignInState waiting(std::string userCode, std::string page, std::string pageWithCode, Date expires) {
        SignInState s(Kind::waiting);
        s.userCode_ = std::move(userCode);
        s.page_ = std::move(page);
        s.pageWithCode_ = std::move(pageWithCode);
        s.expires_ = expires;
        return s;
    }

    SignInState() : SignInState(Kind::idle) {}

    Kind kind() const { return kind_; }
    const std::string& userCode() const { return userCode_; }
    const std::string& page() const { return page_; }
    const std::string& pageWithCode() const { return pageWithCode_; }
    // Meaningful only while waiting; in other states it is a default Date.
    Date expires() const { return expires_; }
    const std::string& message() const { return message_; }

    // Details count too, so two failures with different messages are different states.
    bool operator==(const SignInState&) const = default;

private:
    explicit SignInState(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::string userCode_, page_, pageWithCode_, message_;
    Date expires_{};
};

}  // namespace ql
