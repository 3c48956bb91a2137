#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/HttpConfig.h"
#include "core/HttpHeaders.h"
#include "core/Session.h"
#include "core/SessionStore.h"

namespace ql {

// The Center's one client of the maker's web service. Calls block the calling
// thread and may run on any number of threads at once; at most one session
// renewal is in flight, and every call that needs one shares it.
//
// Every failure is an ApiError with a sentence for the user, or Cancelled
// when `stop` is requested.
class ApiClient {
public:
    enum class Auth {
        none,      // never reads the session, sends no token
        optional,  // sends the token when signed in
        required,  // fails with ApiError::signedOut() when signed out
    };

    struct RawReply {
        long status = 0;
        std::string body;
        HttpHeaders headers;
    };

    using SessionCallback = std::function<void(const Session&)>;

    static constexpr size_t kCallLimit = 1'048'576;
    static constexpr size_t kRenewalLimit = 65'536;
    static constexpr size_t kRawLimit = 8'388'608;

    ApiClient(std::string base, std::string machine, SessionStore sessions = SessionStore());
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    const std::string& base() const { return base_; }
    const std::string& machine() const { return machine_; }
    const SessionStore& sessions() const { return sessions_; }

    // Told of every renewed session and of every session the service ended;
    // called on the renewal's own thread, which it must not wait on (post the
    // session elsewhere rather than call back into a renewal from it).
    void setOnSession(SessionCallback callback);

    // One API call: `path` begins with "/" and may carry a query; `body` is a JSON object.
    nlohmann::json call(std::string_view method, std::string_view path,
                        const std::optional<nlohmann::json>& body = std::nullopt, Auth auth = Auth::none,
                        size_t maxBytes = kCallLimit, std::stop_token stop = {});

    // Renews `session`, or joins the renewal already in flight and shares its outcome.
    Session refreshSession(const Session& session, std::stop_token stop = {});

    // Returns once no renewal is in flight (at once when none is); the
    // sign-out waits here so that a renewal cannot store a session after it.
    void waitForRenewal(std::stop_token stop = {});

    // A plain GET of base + path with User-Agent and the given headers.
    RawReply raw(std::string_view path, const HttpHeaders& headers = {}, size_t maxBytes = kRawLimit,
                 std::stop_token stop = {});

    // The reply object of a successful reply, or the ApiError the reply stands for.
    static nlohmann::json check(long status, const std::optional<nlohmann::json>& reply, const HttpHeaders& headers);

    // The session a token reply describes, its expiry counted from now.
    static Session session(const nlohmann::json& tokenReply);

    // Every request of the client runs with these limits.
    static HttpConfig config();

private:
    struct Sent {
        long status = 0;
        std::optional<nlohmann::json> reply;
        HttpHeaders headers;
    };
    struct Renewal;

    Sent send(std::string_view method, std::string_view path, const std::optional<nlohmann::json>& body,
              const std::optional<std::string>& token, size_t maxBytes, const std::stop_token& stop) const;
    // The renewal itself, on its own thread; second is false when another
    // writer had already stored a newer session.
    std::pair<Session, bool> renew(const Session& session, const std::stop_token& stop);
    SessionCallback callback();

    const std::string base_;
    const std::string machine_;
    const SessionStore sessions_;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::shared_ptr<Renewal> refreshing_;
    SessionCallback onSession_;
    std::jthread renewalThread_;
};

}  // namespace ql
