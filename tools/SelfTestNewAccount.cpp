/*
 * Takes a new free account from registration to a signed-in session against the server at `base`.
 * It registers an address, tries to approve a device code while that address is unconfirmed, opens
 * the confirmation link from the mail, approves again and signs in. The steps build on each other:
 * the account id from the registration goes into both approvals, and both use the same device
 * code. At the end it reads the email preference and signs out.
 */
#include <optional>
#include <random>

#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "tools/SelfTestFree.h"
#include "tools/SelfTestMock.h"
#include "tools/SelfTestSupport.h"

using nlohmann::json;

namespace ql::SelfTest {

namespace {

// A new address on every run, so every run registers a new account.
std::string testAddress() {
    std::random_device seed;
    std::mt19937 draw(seed());
    return "selftest-" + std::to_string(std::uniform_int_distribution<int>(100000, 999999)(draw)) + "@example.com";
}

// A missing key and a value that is not a string both give nullopt, so a malformed answer fails a
// check instead of throwing.
std::optional<std::string> text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

void createAccountFlow(const std::string& base, const std::filesystem::path& scratch, const std::string& mine) {
    hook(base, "reset_limits");
    const std::string address = testAddress();
    const auto registered = http("POST", base + "/api/register",
                                 json{{"email", address}, {"name", "Form Filler"}, {"source", "center"},
                                      {"marketing", false}});
    const json answer = obj(registered.body);
    json account = answer.contains("account") ? answer["account"] : json::object();
    if (!account.is_object()) account = json::object();
    const std::string accountId = text(account, "id").value_or("");
    const auto shownEmail = text(account, "email");
    // The masking test only asks that an email is shown and differs from the one sent, not what
    // the mask looks like.
    check(registered.status == 200 && text(answer, "verification") == "sent" && !accountId.empty() && shownEmail &&
              *shownEmail != address,
          "create free account: POST /api/register \u2192 verification sent, email masked in the answer",
          [&] { return std::to_string(registered.status) + " " + shownEmail.value_or(""); });

    AccountService svc;
    // This flow keeps its session in a file of its own under the scratch folder.
    svc.api = std::make_shared<ApiClient>(base, mine,
                                          SessionStore(SecretFile(scratch / "Center-new" / "session.json")));
    svc.machine = mine;

    // Without a code there is nothing to approve or wait for, so the flow ends here.
    const auto code = attempt([&] { return svc.startDevice(); });
    if (!code) {
        check(false, "create free account: device code");
        return;
    }
    const json approval{{"user_code", code->user}, {"account", accountId}};
    // This approval is expected to be refused. The same JSON is sent again after the confirmation,
    // so the confirmed email is what should change the outcome.
    const auto early = http("POST", base + "/_mock/approve", approval);
    std::optional<std::string> confirm;
    // When several links match, the last one listed is used.
    for (const auto& link : mailLinks(base))
        if (link.find("/verify/") != std::string::npos) confirm = link;
    // With no link found this stays 0, which fails the check below.
    const int confirmed = confirm ? http("GET", *confirm).status : 0;
    const int later = http("POST", base + "/_mock/approve", approval).status;
    const auto session = attempt([&] { return svc.waitForApproval(*code); });
    const auto earlyCode = text(obj(early.body), "code");
    check(early.status != 200 && earlyCode == "email_unverified" && confirmed == 200 && later == 200 && session &&
              session->signedIn() && session->accountId == accountId,
          "create free account: sign-in waits until the email is confirmed, then the Center's code sign-in goes "
          "through",
          [&] {
              return "before confirming: " + earlyCode.value_or(std::to_string(early.status)) + " \u00b7 confirm " +
                     std::to_string(confirmed) + " \u00b7 after: " + std::to_string(later);
          });

    const auto pref = attempt([&] { return svc.preferences(); });
    check(pref && pref->state == "off", "create free account: email offers stay off unless asked for",
          [&] { return "email " + (pref ? pref->state : std::string("?")); });

    // The result is dropped: a failed sign-out does not count as a failed check.
    attempt([&] {
        svc.signOut();
        return 0;
    });
}

}  // namespace ql::SelfTest
