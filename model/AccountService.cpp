/*
 * Runs the account calls of the web service: sign-in by device code, sign-out, profile,
 * preferences and consent wording. Signing in takes two calls in order: startDevice gets a code
 * with its expiry, then waitForApproval polls with it through awaitApproval, checks the tokens and
 * saves the session in the client's store. signOut empties that store and has to settle with
 * renewals running at the same time. Numbers in a code reply are clamped before they reach a sleep
 * or a date.
 */
#include "model/AccountService.h"

#include <algorithm>
#include <cmath>

#include "core/ApiError.h"
#include "core/AppInfo.h"
#include "core/Cancelled.h"
#include "core/Unicode.h"
#include "core/Utf8.h"
#include "model/Machine.h"

using nlohmann::json;

namespace ql {

namespace {

constexpr int64_t kDefaultInterval = 5;
constexpr int64_t kDefaultLifetime = 600;
// A hostile reply must not overflow a sleep or a date.
constexpr int64_t kLongestLifetime = 86'400;
constexpr double kLongestWait = 3'600;
constexpr double kSlowDownStep = 5;
constexpr double kOfflineCeiling = 30;

// The pointer leads into object and is good only while object lives. Null covers a missing key, a
// wrong type and a reply that is no object.
const std::string* stringField(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get_ptr<const std::string*>() : nullptr;
}

// An integer key within [low, high]; `fallback` when absent or not an integer.
int64_t clampedInteger(const json& object, const char* key, int64_t fallback, int64_t low, int64_t high) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer()) return fallback;
    // Compared as unsigned first, since a value above the int64_t range would turn negative when
    // read as signed and come out as low instead of high. With high at 3600, 7200 gives 3600.
    if (it->is_number_unsigned()) return it->get<uint64_t>() > static_cast<uint64_t>(high) ? high : std::max(low, it->get<int64_t>());
    return std::clamp(it->get<int64_t>(), low, high);
}

Clock::duration seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

std::string AccountService::hostName(std::string_view computerName) {
    return Unicode::firstCharacters(toValidUtf8(computerName), hostCharacters);
}

bool AccountService::isUserCode(std::string_view code) {
    if (code.empty() || code.size() > userCodeCharacters) return false;
    // Starting as if a separator came before refuses "-AB", the same flag refuses "A--B", and the
    // return refuses "AB-".
    bool afterSeparator = true;  // no separator first, none twice
    for (char c : code) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!alnum && (afterSeparator || (c != '-' && c != ' '))) return false;
        afterSeparator = !alnum;
    }
    return !afterSeparator;
}

DeviceCode AccountService::readDeviceCode(const json& reply, Date arrived) {
    const std::string* device = stringField(reply, "device_code");
    const std::string* user = stringField(reply, "user_code");
    // The code is shown large and typed by hand: anything else is no code.
    if (!device || !user || !isUserCode(*user)) throw ApiError::odd(200);
    DeviceCode code;
    code.device = *device;
    code.user = *user;
    const std::string* page = stringField(reply, "verification_uri");
    // The reply may leave out both addresses: the page falls back to one on the web site, and the
    // complete address falls back to that page.
    code.page = page ? *page : std::string(webSite) + "/activate";
    const std::string* withCode = stringField(reply, "verification_uri_complete");
    code.pageWithCode = withCode ? *withCode : code.page;
    // Negative intervals stay (the poll waits at least a second); huge ones are cut.
    code.interval = static_cast<double>(
        clampedInteger(reply, "interval", kDefaultInterval, -1, static_cast<int64_t>(kLongestWait)));
    // A negative lifetime becomes 0, so the code expires on arrival and awaitApproval throws
    // before its first poll; 200000 seconds is cut to 86400.
    const int64_t lifetime = clampedInteger(reply, "expires_in", kDefaultLifetime, 0, kLongestLifetime);
    code.expires = arrived + std::chrono::seconds(lifetime);
    return code;
}

DeviceCode AccountService::startDevice(std::stop_token stop) const {
    const std::string name = computerName ? computerName() : Machine::computerName();
    const json body = {{"client", "center-mac"},
                       {"version", AppInfo::version()},
                       {"machine", machine},
                       {"host", hostName(name)}};
    const json reply = api->call("POST", "/api/auth/device", body, ApiClient::Auth::none, ApiClient::kCallLimit, stop);
    // The clock is read after the reply came, so the lifetime counts from its arrival and not from
    // the request.
    return readDeviceCode(reply, now());
}

// Ends with poll's reply, at the code's expiry, on a stop, or on an error other than the three
// handled below.
json AccountService::awaitApproval(const DeviceCode& code, const Poll& poll, const std::function<Date()>& now,
                                   const Sleep& sleep, const std::stop_token& stop) {
    // An interval of -7 in the reply arrives here as -1 and becomes one second.
    double wait = std::clamp(code.interval, 1.0, kLongestWait);
    for (;;) {
        if (now() >= code.expires) throw ApiError("expired_token", "The code has expired. Start again.");
        sleep(seconds(wait), stop);
        throwIfStopped(stop);
        try {
            return poll(stop);
        } catch (const ApiError& e) {
            if (e.code == "authorization_pending") continue;
            if (e.code == "slow_down") {
                // The longer wait stays for later rounds: from 5 seconds, two such answers give 10
                // and then 15.
                wait = std::min(wait + kSlowDownStep, kLongestWait);
                continue;
            }
            if (e.code == "offline") {
                // Repeated failures starting from 5 seconds wait 10, 20 and then 30.
                wait = std::min(wait * 2, kOfflineCeiling);
                continue;
            }
            throw;
        }
    }
}

Session AccountService::waitForApproval(const DeviceCode& code, std::stop_token stop) const {
    const json body = {{"grant", "device"}, {"device_code", code.device}};
    const Poll poll = [&](const std::stop_token& s) {
        return api->call("POST", "/api/auth/token", body, ApiClient::Auth::none, ApiClient::kCallLimit, s);
    };
    const json reply = awaitApproval(code, poll, now, sleep, stop);
    Session session = ApiClient::session(reply);
    // Without both tokens "signed in" would be a lie: the file would say signed out.
    if (session.access.empty() || session.refresh.empty()) throw ApiError::odd(200);
    // A superseded attempt stores nothing.
    throwIfStopped(stop);
    api->sessions().save(session);
    return session;
}

void AccountService::signOut(std::stop_token stop) const {
    const SessionStore& store = api->sessions();
    // A renewal in flight would store a fresh session after the file is
    // gone; wait for it, and end whatever session it stored as well.
    for (int round = 0; round < 4; ++round) {
        api->waitForRenewal(stop);
        const Session current = store.load();
        if (!current.signedIn()) break;
        try {
            api->call("POST", "/api/auth/logout", json{{"refresh_token", current.refresh}}, ApiClient::Auth::optional,
                      ApiClient::kCallLimit, stop);
        } catch (const std::exception&) {
            // Refused or unreachable: the local session goes all the same.
        }
        const Session after = store.load();
        if (after.signedIn() && after.refresh != current.refresh) continue;  // renewed on the way: end that one too
        store.clear();
        // A renewal may have begun after the first wait and saved its session over the cleared
        // store, so the store is read again once it is done. A session found there takes another
        // round.
        api->waitForRenewal(stop);
        if (!store.load().signedIn()) break;
    }
    // Reached from both breaks and after the fourth round, so the store is cleared on each of
    // these ways out.
    store.clear();
}

AccountInfo AccountService::me(std::stop_token stop) const {
    return AccountInfo::parse(
        api->call("GET", "/api/me", std::nullopt, ApiClient::Auth::required, ApiClient::kCallLimit, stop));
}

MarketingPref AccountService::preferences(std::stop_token stop) const {
    return MarketingPref::parse(
        api->call("GET", "/api/me/preferences", std::nullopt, ApiClient::Auth::required, ApiClient::kCallLimit, stop));
}

MarketingPref AccountService::setMarketing(bool on, const std::string& consentVersion, std::stop_token stop) const {
    const json body = {{"marketing", on}, {"consentVersion", consentVersion}, {"source", "center"}};
    return MarketingPref::parse(
        api->call("POST", "/api/me/preferences", body, ApiClient::Auth::required, ApiClient::kCallLimit, stop));
}

ConsentText AccountService::readConsentText(const json& reply) {
    const std::string* version = stringField(reply, "version");
    const std::string* text = stringField(reply, "text");
    if (!version || version->empty() || !text || text->empty()) throw ApiError::odd(200);
    // firstCharacters cuts at the limit, so a smaller size means the wording is longer than
    // consentCharacters; such a text is refused whole, not cut.
    if (Unicode::firstCharacters(*text, consentCharacters).size() != text->size()) throw ApiError::odd(200);
    return ConsentText{*version, *text, true};
}

ConsentText AccountService::consentText(std::stop_token stop) const {
    return readConsentText(
        api->call("GET", "/api/consent-text", std::nullopt, ApiClient::Auth::none, ApiClient::kCallLimit, stop));
}

}  // namespace ql
