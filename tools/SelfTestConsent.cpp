/*
 * Checks consent to marketing mail from start to end: the wording, the opt-in link, turning it
 * off, the unsubscribe link and the refusal of an old wording. The steps form one chain on a
 * single account, so each relies on the state the one before it left: off, pending, on, off, on,
 * off. The links come from the mock's outbox, and opening one with GET must change nothing; only
 * the POST acts. Failed calls turn into empty optionals, so a broken step is reported as a failed
 * check and the chain goes on.
 */
#include <optional>
#include <set>

#include "core/ApiError.h"
#include "core/Url.h"
#include "core/Utf8.h"
#include "model/ConsentText.h"
#include "model/MarketingPref.h"
#include "tools/SelfTestFree.h"
#include "tools/SelfTestMock.h"
#include "tools/SelfTestSupport.h"

namespace ql::SelfTest {

namespace {

// A wording version that the server is expected to refuse as out of date.
constexpr std::string_view kOutdated = "mkt-2000-01-01";

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    // The search goes on after the inserted text, so a replacement is never replaced again. `from`
    // must not be empty, or the loop would not end.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool endsLink(char c) {
    switch (c) {
    case ' ': case '\t': case '\n': case '\r': case '\f': case '\v':
    // Quotes and angle brackets end a link in HTML or JSON. A backslash does too: linksIn has
    // already turned "\/" into "/", so one that is left begins some other escape, such as a
    // newline.
    case '"': case '\'': case '<': case '>': case '\\': case ')':
        return true;
    default:
        return false;
    }
}

std::string withoutBase(std::string text, const std::string& base) {
    replaceAll(text, base, "");
    return text;
}

// The path of an absolute address: from the first "/" after its authority
// up to its query or fragment.
std::string pathOf(std::string_view url) {
    const size_t scheme = url.find("://");
    const size_t from = url.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
    if (from == std::string_view::npos) return {};
    return std::string(url.substr(from, url.find_first_of("?#", from) - from));
}

std::string utf8OrEmpty(const std::string& bytes) { return isStrictUtf8(bytes) ? bytes : std::string(); }

// The last link that `fresh` has beyond `before` and that holds `fragment`.
std::optional<std::string> lastNew(const std::vector<std::string>& fresh, const std::set<std::string>& before,
                                   std::string_view fragment) {
    std::optional<std::string> out;
    // Later matches overwrite earlier ones, so the result is the last in outbox order.
    for (const auto& link : fresh)
        if (!before.contains(link) && link.find(fragment) != std::string::npos) out = link;
    return out;
}

std::set<std::string> outbox(const std::string& base) {
    const auto links = mailLinks(base);
    return {links.begin(), links.end()};
}

// The preference's state, or none when the call failed.
std::optional<std::string> stateNow(const AccountService& svc) {
    // An empty result equals no state name, so a failed call also fails the comparisons made with
    // it.
    const auto pref = attempt([&] { return svc.preferences(); });
    return pref ? std::optional(pref->state) : std::nullopt;
}

}  // namespace

std::vector<std::string> linksIn(std::string text, const std::string& base) {
    // Undoes the JSON and HTML escapes first; otherwise an escaped slash would hide the base
    // address or cut the link short.
    replaceAll(text, "\\/", "/");
    replaceAll(text, "&amp;", "&");
    std::vector<std::string> out;
    if (base.empty()) return out;
    // The slash belongs to the match, so a base that ends in port 80 does not match an address on
    // port 8080.
    const std::string start = base + "/";
    size_t at = text.find(start);
    while (at != std::string::npos) {
        size_t end = at + start.size();
        while (end < text.size() && !endsLink(text[end])) ++end;
        // The base and slash with nothing behind them are not taken as a link; the search then
        // moves on by one character.
        if (end > at + start.size()) {
            out.push_back(text.substr(at, end - at));
            at = text.find(start, end);
        } else {
            at = text.find(start, at + 1);
        }
    }
    return out;
}

std::vector<std::string> mailLinks(const std::string& base) {
    return linksIn(utf8OrEmpty(http("GET", base + "/_mock/mail").body), base);
}

void consentFlows(const std::string& base, const AccountService& svc) {
    const ConsentText& bundled = ConsentText::bundled();
    const auto wording = attempt([&] { return svc.consentText(); });
    check(wording && wording->fromServer && wording->version == bundled.version && wording->text == bundled.text,
          "consent text: GET /api/consent-text gives the exact sentence (same as the bundled fallback)",
          [&] { return wording ? wording->version + ": " + wording->text : std::string("no answer"); });
    // Falls back to the bundled version, so that the later steps can still run when the wording
    // could not be fetched.
    const std::string version = wording ? wording->version : bundled.version;

    {
        const auto state = stateNow(svc);
        check(state == "off", "email: off by default (never pre-ticked)",
              [&] { return state.value_or("no answer"); });
    }

    {
        // Taken before the request, so that only a link mailed because of it can count as new.
        const auto before = outbox(base);
        const auto pref = attempt([&] { return svc.setMarketing(true, version); });
        check(pref && pref->state == "pending", "email: turning it on \u2192 pending (\"Check your email to confirm\")",
              [&] { return pref ? pref->state : std::string("no answer"); });

        const auto link = lastNew(mailLinks(base), before, "/optin/");
        int pageStatus = 0, buttonStatus = 0;
        std::string pageText;
        std::optional<std::string> between;
        if (link) {
            const auto page = http("GET", *link);
            pageStatus = page.status;
            pageText = utf8OrEmpty(page.body);
            // Read between the GET and the POST: the state must still be pending, since opening
            // the page alone must not give consent.
            between = stateNow(svc);
            buttonStatus = http("POST", *link, std::nullopt, std::string()).status;
        }
        const auto after = attempt([&] { return svc.preferences(); });
        const std::string shown = wording ? wording->text : std::string("-");
        // Besides the state, the stored consentVersion must be the version sent with the request,
        // which ties the consent to the wording shown.
        check(link && pageStatus == 200 && pageText.find(shown) != std::string::npos && between == "pending" &&
                  buttonStatus == 200 && after && after->state == "on" && after->consentVersion == version,
              "email: the link in the mail (mock outbox) shows the wording; its button confirms \u2192 on", [&] {
                  // Cut to 24 characters to keep the line short; a path that starts with "/optin/"
                  // shows 17 characters of what follows.
                  const std::string where =
                      link ? withoutBase(*link, base).substr(0, 24) : std::string("no mail link");
                  return where + " GET " + std::to_string(pageStatus) + " POST " + std::to_string(buttonStatus) +
                         " \u00b7 " + (after ? after->state : std::string("?"));
              });
    }

    {
        const auto pref = attempt([&] { return svc.setMarketing(false, version); });
        check(pref && pref->state == "off", "email: turning it off is immediate",
              [&] { return pref ? pref->state : std::string(); });
    }

    // The previous step ended with the setting off, so it is turned on and confirmed again;
    // unsubscribing would prove nothing otherwise.
    const auto before = outbox(base);
    attempt([&] { return svc.setMarketing(true, version); });
    if (const auto link = lastNew(mailLinks(base), before, "/optin/"))
        http("POST", *link, std::nullopt, std::string());
    const auto onBefore = stateNow(svc);

    std::optional<std::string> unsubscribe;
    // Searches the whole outbox, not just the new mail, and keeps the last match.
    for (const auto& link : mailLinks(base))
        if (link.find("/u/") != std::string::npos) unsubscribe = link;
    const auto parsed = unsubscribe ? Url::parse(*unsubscribe) : std::nullopt;
    if (parsed) {
        // Only the path is taken: the link's own host and query are not trusted.
        const std::string address = base + pathOf(*unsubscribe);
        const int pageStatus = http("GET", address).status;
        const auto afterPage = stateNow(svc);
        // This body is the one-click form defined by RFC 8058. It is sent without signing in, so
        // the token in the path has to identify the account.
        const int oneClick = http("POST", address, std::nullopt, std::string("List-Unsubscribe=One-Click")).status;
        const auto afterClick = stateNow(svc);
        // The state is compared three times: on before, still on after the GET, off after the
        // POST. Any 2xx status will do for the POST.
        check(onBefore == "on" && pageStatus == 200 && afterPage == "on" && oneClick >= 200 && oneClick <= 299 &&
                  afterClick == "off",
              "email: unsubscribe through /u/{token} without signing in (GET shows the page, POST one-click turns "
              "it off)",
              [&] {
                  return withoutBase(address, base) + " GET " + std::to_string(pageStatus) + " POST " +
                         std::to_string(oneClick) + " \u2192 " + afterClick.value_or("?");
              });
    } else {
        check(false, "email: unsubscribe link /u/{token} in the mail",
              [] { return std::string("no /u/ link in the mock outbox"); });
    }

    // Stays empty when the old wording is accepted, which fails the check.
    std::string refusal;
    try {
        wait([&] { return svc.setMarketing(true, std::string(kOutdated)); });
    } catch (const ApiError& e) {
        refusal = e.code;
    } catch (const std::exception& e) {
        refusal = e.what();
    }
    // Must still be the "off" that the unsubscribe step left, which shows that the refused call
    // had no effect.
    const auto state = stateNow(svc);
    check(refusal == "consent_outdated" && state == "off",
          "email: an old wording is refused (consent_outdated), nothing changes", [&] { return refusal; });
}

}  // namespace ql::SelfTest
