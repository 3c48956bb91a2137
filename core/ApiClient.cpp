/*
 * Sends JSON requests to the service with the stored session's token, and turns replies into
 * either a JSON object or an ApiError. A call loads the session, renews it if it is about to
 * expire, sends, and on a 401 renews and sends once more before check() judges the reply. Renewals
 * run on their own thread; callers meet at a shared Renewal guarded by mutex_ and wait on
 * changed_. The renewal stores the new session before it tells the observer, and tells the
 * observer before it wakes the callers.
 */
#include "core/ApiClient.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "core/ApiError.h"
#include "core/AppInfo.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/HttpTransport.h"
#include "core/Log.h"
#include "core/TransportError.h"
#include "core/Unicode.h"
#include "core/Url.h"
#include "core/Utf8.h"

using nlohmann::json;

namespace ql {

namespace {

constexpr size_t kMessageCharacters = 400;
// With an expiry of 1000, a session is still used as it is at 970 and is renewed first from just
// after that, so a token does not run out while its request is on the way.
constexpr auto kRenewAhead = 30.0;  // seconds before expiry

// Wall-clock seconds since the epoch, the same scale session() uses for Session::expires, so the
// two can be compared directly.
double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string userAgent() { return "Quellon Center/" + AppInfo::version() + " (Mac)"; }

// Accepts true and any number equal to 1, such as 1 or 1.0; the string "true" does not count.
bool isTrue(const json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() == 1.0;
    return false;
}

// The pointer refers into `object`, so it is valid only while that JSON value lives unchanged.
// Null covers a value that is not an object, a missing key and a field of another type.
const std::string* stringField(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get_ptr<const std::string*>() : nullptr;
}

// A whole decimal number of seconds: an optional sign, then digits only.
std::optional<int64_t> parseRetryAfter(const std::optional<std::string>& header) {
    // "30" and "+30" give 30 and "-0" gives 0, while "-5", "1.5", an HTTP date and an empty header
    // give none.
    if (!header) return std::nullopt;
    std::string_view s = *header;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    uint64_t value = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    if (negative) {
        // A wait in the past means no hint at all.
        return value == 0 ? std::optional<int64_t>(0) : std::nullopt;
    }
    // The digits were read as unsigned, so 9223372036854775808 parses but does not fit the signed
    // result; it is dropped rather than wrapped to a negative wait.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(value);
}

// A token goes into a header; control characters could add fields of their own.
bool isSendable(const std::string& token) {
    for (char ch : token) {
        // Where char is signed, bytes from 0x80 up would be negative and would count as control
        // characters without this cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace

// A renewal in flight and, once it is done, its outcome.
struct ApiClient::Renewal {
    // Written together with the outcome under mutex_; the fields below mean something only once
    // this is true.
    bool done = false;
    std::optional<Session> session;
    std::optional<ApiError> apiError;
    std::optional<CenterError> centerError;
    // The renewal itself was stopped, as opposed to one waiting caller giving up.
    bool cancelled = false;
};

ApiClient::ApiClient(std::string base, std::string machine, SessionStore sessions)
    : base_(std::move(base)), machine_(std::move(machine)), sessions_(std::move(sessions)) {}

// renewalThread_ is the last member and so is destroyed first: its jthread requests a stop and
// joins while the mutex, the condition variable and the session store it uses still exist. Keep it
// last.
ApiClient::~ApiClient() = default;

HttpConfig ApiClient::config() {
    HttpConfig c = HttpConfig::qlEphemeral();
    c.requestTimeout = std::chrono::seconds(15);
    c.resourceTimeout = std::chrono::seconds(60);
    return c;
}

void ApiClient::setOnSession(SessionCallback callback) {
    std::lock_guard lock(mutex_);
    onSession_ = std::move(callback);
}

// Returns a copy so that the observer runs without mutex_ held; called under the lock, an observer
// that uses setOnSession() would deadlock.
ApiClient::SessionCallback ApiClient::callback() {
    std::lock_guard lock(mutex_);
    return onSession_;
}

json ApiClient::call(std::string_view method, std::string_view path, const std::optional<json>& body, Auth auth,
                     size_t maxBytes, std::stop_token stop) {
    if (base_.empty()) throw ApiError("no_server", "This build of the Center has no Quellon server to ask.");

    std::optional<Session> signedWith;
    if (auth != Auth::none) {
        Session s = sessions_.load();
        if (auth == Auth::required && !s.signedIn()) throw ApiError::signedOut();
        // A token that cannot go into a header is treated like an expired one. If the renewal
        // fails, its error ends the call, for Auth::optional too.
        if (s.signedIn() && (s.expires < nowSeconds() + kRenewAhead || !isSendable(s.access)))
            s = refreshSession(s, stop);
        if (s.signedIn()) signedWith = s;
    }

    // A session whose token is still not sendable after the renewal yields no token, and the
    // request goes out without an Authorization header.
    const auto token = [](const std::optional<Session>& s) -> std::optional<std::string> {
        if (s && s->signedIn() && isSendable(s->access)) return s->access;
        return std::nullopt;
    };
    Sent sent = send(method, path, body, token(signedWith), maxBytes, stop);
    // The service can refuse a token before its stated expiry. There is one retry only: a second
    // 401 goes to check() and becomes an error, so this cannot loop.
    if (sent.status == 401 && signedWith) {
        const Session renewed = refreshSession(*signedWith, stop);
        sent = send(method, path, body, token(renewed), maxBytes, stop);
    }
    return check(sent.status, sent.reply, sent.headers);
}

ApiClient::Sent ApiClient::send(std::string_view method, std::string_view path, const std::optional<json>& body,
                                const std::optional<std::string>& token, size_t maxBytes,
                                const std::stop_token& stop) const {
    HttpRequest request;
    request.url = base_ + std::string(path);
    if (!Url::parse(request.url)) throw ApiError("bad_request", "The Center made a bad address. Update the Center.");
    request.method = std::string(method);
    request.timeout = std::chrono::seconds(60);
    request.redirects = HttpRequest::Redirects::sameOrigin;
    request.headers.set("Accept", "application/json");
    request.headers.set("User-Agent", userAgent());
    request.headers.set("X-QL-Machine", machine_);
    if (token) request.headers.set("Authorization", "Bearer " + *token);
    if (body) {
        request.headers.set("Content-Type", "application/json");
        try {
            request.body = body->dump();
        } catch (const json::exception&) {
            // Text that is not UTF-8 cannot be sent as JSON: the request goes without a body.
        }
    }

    HttpResponse response;
    try {
        // Only transport failures are translated; a Cancelled passes through to the caller, which
        // keeps a stop distinct from being offline.
        response = HttpTransport(config()).exchange(request, stop, maxBytes);
    } catch (const TransportError& e) {
        Log::write(fmt::format("api {} {}: {}", method, path, e.description));
        throw ApiError::offline();
    }

    Sent sent;
    sent.status = response.status;
    sent.headers = std::move(response.headers);
    // A body that is too long, not UTF-8 or not a JSON object leaves `reply` empty, and check()
    // then has only the status to go by: a 503 with an HTML page becomes server(), a 200 with one
    // becomes odd(200).
    if (!response.bodyOverLimit && response.body.size() <= maxBytes && isStrictUtf8(response.body)) {
        json j = json::parse(response.body, nullptr, /*allow_exceptions=*/false);
        if (j.is_object()) sent.reply = std::move(j);
    }
    if (sent.status >= 400) {
        const std::string* code = sent.reply ? stringField(*sent.reply, "code") : nullptr;
        Log::write(fmt::format("api {} {} \u2192 {} {}", method, path, sent.status, code ? *code : std::string()));
    }
    return sent;
}

// The first caller starts the thread and later ones join it. A joining caller's `session` is not
// looked at; it gets the outcome of the renewal already running.
Session ApiClient::refreshSession(const Session& session, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    std::shared_ptr<Renewal> renewal = refreshing_;
    if (!renewal) {
        renewal = std::make_shared<Renewal>();
        refreshing_ = renewal;
        // The previous renewal thread has already given up the lock for good; this only reaps it.
        if (renewalThread_.joinable()) renewalThread_.join();
        // Its own thread, so that a caller that gives up does not end it for the others waiting.
        renewalThread_ = std::jthread([this, renewal, session](std::stop_token own) {
            std::optional<std::pair<Session, bool>> result;
            // Collected locally because the thread works without the lock; the shared Renewal is
            // filled in one locked step at the end.
            Renewal outcome;
            try {
                result = renew(session, own);
            } catch (const ApiError& e) {
                outcome.apiError = e;
            } catch (const CenterError& e) {
                outcome.centerError = e;
            } catch (const Cancelled&) {
                outcome.cancelled = true;
            } catch (const std::exception& e) {
                outcome.centerError = CenterError(e.what());
            }
            // The flag is false when renew() found a newer session already stored, which is not
            // this renewal's to announce.
            if (result && result->second) {
                // The observer's own failure must not take the renewal (or the
                // process) down with it; the session is stored either way.
                try {
                    if (auto cb = callback()) cb(result->first);
                } catch (const std::exception&) {
                }
            }
            {
                // The outcome, `done` and the reset of refreshing_ change under one lock, so a
                // caller either joins an unfinished renewal or starts a new one. Those already
                // waiting hold their own pointer and can still read the result.
                std::lock_guard guard(mutex_);
                renewal->session = result ? std::optional(result->first) : std::nullopt;
                renewal->apiError = std::move(outcome.apiError);
                renewal->centerError = std::move(outcome.centerError);
                renewal->cancelled = outcome.cancelled;
                renewal->done = true;
                refreshing_.reset();
            }
            changed_.notify_all();
        });
    }
    // The wait gives up the lock while it sleeps and ends early if this caller's `stop` is
    // requested. That cancels this caller alone; the renewal goes on, and a result that is already
    // there is still returned.
    changed_.wait(lock, stop, [&] { return renewal->done; });
    if (!renewal->done) throw Cancelled();
    if (renewal->apiError) throw ApiError(*renewal->apiError);
    if (renewal->centerError) throw CenterError(*renewal->centerError);
    if (renewal->cancelled) throw Cancelled();
    // Present here, since a renewal without a session has recorded one of the failures above.
    return *renewal->session;
}

void ApiClient::waitForRenewal(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // The copy keeps the Renewal alive for the predicate after the thread resets refreshing_. A
    // requested stop ends the wait without an exception, so the renewal may then still be running.
    const std::shared_ptr<Renewal> renewal = refreshing_;
    if (renewal) changed_.wait(lock, stop, [&] { return renewal->done; });
}

// Runs without mutex_ held, because callback() takes it. Two calls refused with the same old token
// show why the stored session is read first: the second finds a different refresh token and
// returns that session with no request.
std::pair<Session, bool> ApiClient::renew(const Session& session, const std::stop_token& stop) {
    // Another renewal or a sign-in has stored a newer session since this one
    // was read; the service has retired the old refresh token, so use the new session.
    const Session stored = sessions_.load();
    if (stored.signedIn() && stored.refresh != session.refresh) return {stored, false};

    const json body = {{"grant", "refresh"}, {"refresh_token", session.refresh}};
    try {
        // Sent through send() rather than call(), which could start a renewal from within the
        // renewal.
        const Sent sent = send("POST", "/api/auth/token", body, std::nullopt, kRenewalLimit, stop);
        const json reply = check(sent.status, sent.reply, sent.headers);
        Session fresh = ApiClient::session(reply);
        // Storing a reply without both tokens would sign the user out unasked.
        if (fresh.access.empty() || fresh.refresh.empty()) throw ApiError::odd(sent.status);
        sessions_.save(fresh);
        return {fresh, true};
    } catch (const ApiError& e) {
        // Failures such as offline or server, and the odd() thrown above, leave the stored session
        // in place, so a later call can try again.
        if (e.code != "invalid_grant" && e.code != "session_expired" && e.code != "unauthorized") throw;
        // Only the refused session is ended: a sign-in stored meanwhile stays.
        if (sessions_.load().refresh == session.refresh) {
            sessions_.clear();
            // An empty session tells the observer that the user is now signed out.
            if (auto cb = callback()) cb(Session{});
        }
        throw ApiError::sessionEnded();
    }
}

// Applies no check(): a 404 or 500 comes back as a RawReply for the caller to judge. No token or
// machine header is added here, and a stopped request is reported as offline().
ApiClient::RawReply ApiClient::raw(std::string_view path, const HttpHeaders& headers, size_t maxBytes,
                                   std::stop_token stop) {
    const ApiError noServer("no_server", "No Quellon server is set.");
    if (base_.empty()) throw noServer;
    HttpRequest request;
    request.url = base_ + std::string(path);
    if (!Url::parse(request.url)) throw noServer;
    request.timeout = std::chrono::seconds(60);
    request.headers.set("User-Agent", userAgent());
    for (const auto& [name, value] : headers.fields()) request.headers.set(name, value);

    HttpResponse response;
    try {
        response = HttpTransport(config()).exchange(request, stop, maxBytes);
    } catch (const TransportError&) {
        throw ApiError::offline();
    } catch (const Cancelled&) {
        throw ApiError::offline();
    }
    // A body over the limit is an error and not a shortened result.
    if (response.bodyOverLimit || response.body.size() > maxBytes) throw ApiError::odd(413);
    return RawReply{response.status, std::move(response.body), std::move(response.headers)};
}

json ApiClient::check(long status, const std::optional<json>& reply, const HttpHeaders& headers) {
    // Success needs both a 2xx status and a true "ok"; a 200 carrying {"ok": false, "error": "Name
    // taken"} becomes an ApiError with that text.
    if (reply && reply->is_object() && status >= 200 && status <= 299) {
        auto ok = reply->find("ok");
        if (ok != reply->end() && isTrue(*ok)) return *reply;
    }
    const std::optional<int64_t> retryAfter = parseRetryAfter(headers.get("Retry-After"));
    if (reply) {
        // The service's own sentence goes before the ones chosen by status, so a 401 with an
        // "error" text keeps the code the service sent, or "error" if it sent none.
        if (const std::string* error = stringField(*reply, "error"); error && !error->empty()) {
            const std::string* code = stringField(*reply, "code");
            throw ApiError(code ? *code : "error", Unicode::shownText(*error, kMessageCharacters), status, retryAfter);
        }
    }
    if (status == 401) throw ApiError::sessionEnded();
    // The 60 seconds appear only in the sentence; retryAfter stays empty when the header gave no
    // usable number.
    if (status == 429)
        throw ApiError("rate_limited",
                       fmt::format("Too many tries in a short time. Wait {} seconds and try again.",
                                   retryAfter ? *retryAfter : 60),
                       429, retryAfter);
    if (status == 404) throw ApiError::notOnline();
    if (status >= 500 && status <= 599) throw ApiError::server();
    throw ApiError::odd(status);
}

// Fields that are missing or of the wrong type stay empty instead of failing; renew() is where a
// reply without both tokens is refused.
Session ApiClient::session(const json& reply) {
    Session s;
    if (const std::string* v = stringField(reply, "access_token")) s.access = *v;
    if (const std::string* v = stringField(reply, "refresh_token")) s.refresh = *v;

    // Stands when "expires_in" is missing or unusable, such as "7200" as a string, 7200.5, or an
    // integer beyond the int64_t range.
    int64_t lifetime = 3600;
    if (reply.is_object()) {
        if (auto it = reply.find("expires_in"); it != reply.end()) {
            if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<uint64_t>() > INT64_MAX))
                lifetime = it->get<int64_t>();
            else if (it->is_number_float()) {
                const double d = it->get<double>();
                // 7200.0 is taken as 7200. The bound lies just under the int64_t maximum of about
                // 9.22e18, because casting a double outside the range is undefined.
                if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.2e18) lifetime = static_cast<int64_t>(d);
            }
        }
    }
    // Rounds down, so the session never counts as valid longer than stated: 1000.7 plus 3600 gives
    // 4600.
    s.expires = std::floor(nowSeconds() + static_cast<double>(lifetime));

    if (reply.is_object()) {
        if (auto it = reply.find("account"); it != reply.end() && it->is_object()) {
            if (const std::string* v = stringField(*it, "id")) s.accountId = *v;
            if (const std::string* v = stringField(*it, "name")) s.name = Unicode::shownText(*v, Session::shownCharacters);
            if (const std::string* v = stringField(*it, "email")) s.email = Unicode::shownText(*v, Session::shownCharacters);
        }
    }
    return s;
}

}  // namespace ql
