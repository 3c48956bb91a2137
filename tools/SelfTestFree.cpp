/*
 * Checks which links of the Center's own scheme open a product, and that a signed-out model
 * follows a good link and refuses a bad one. Then it asks the mock whether the signed-in account's
 * address is confirmed and hands over to the consent and new-account flows. The link checks work
 * on the catalogue they are given, while the account steps need a service that is already signed
 * in. A separate helper runs a complete device-code sign-in of its own, approving the code at the
 * mock between asking for it and waiting for the session.
 */
#include "tools/SelfTestFree.h"

#include <utility>

#include "model/AppModel.h"
#include "model/CenterLink.h"
#include "model/Route.h"
#include "tools/SelfTestMock.h"
#include "tools/SelfTestSupport.h"

namespace ql::SelfTest {

namespace {

// Link, and the catalogue id of the product it must open.
const std::vector<std::pair<std::string, std::string>> kOpening = {
    {"quellon-center://get/squeeze-mini", "squeeze-mini"},
    {"quellon-center://get/m-strip", "mstrip"},
    {"quellon-center://get/sweep-mini", "autosweep-mini"},
};

// The entry autosweep-mini is refused although a product has that catalogue id: the link for it
// carries sweep-mini, as the list above shows. The name of the check takes its count from this
// list, so a new entry needs no other change.
const std::vector<std::string> kRefused = {
    "quellon-center://get/no-such-plugin",
    "quellon-center://get/../etc/passwd",
    "quellon-center://open/squeeze-mini",
    "https://get/squeeze-mini",
    "quellon-center://get/squeeze-mini?next=https://elsewhere.example",
    "quellon-center://get/squeeze-mini#x",
    "quellon-center://get/squeeze-mini/",
    "quellon-center://get/squeeze-mini/extra",
    "quellon-center://get/SQUEEZE-MINI",
    "quellon-center://get/squeeze%2Dmini",
    "quellon-center://someone@get/squeeze-mini",
    "quellon-center://get:80/squeeze-mini",
    "quellon-center://get/",
    "quellon-center://get",
    "quellon-center:get/squeeze-mini",
    "quellon-center://get//squeeze-mini",
    "quellon-center://get/-squeeze",
    "quellon-center://get/" + std::string(60, 'a'),
    "quellon-center://get/autosweep-mini",
    "QUELLON-CENTER://get/squeeze-mini",
    "quellon-center://GET/squeeze-mini",
    "quellon-center://get/squeeze_mini",
};

const char* yesNo(bool b) { return b ? "true" : "false"; }

// Collects the links that went wrong rather than stopping at the first, so the detail of a failed
// check names them all.
void linkChecks(const Catalogue& cat) {
    std::vector<std::string> wrong;
    for (const auto& [link, id] : kOpening) {
        const Product* found = CenterLink::product(link, cat);
        if (!found || found->id != id) wrong.push_back(link);
    }
    check(wrong.empty(),
          "link: quellon-center://get/<licenceProduct> opens that product (squeeze-mini, m-strip, sweep-mini)",
          [&] { return joined(wrong, " "); });

    std::vector<std::string> let;
    for (const auto& link : kRefused)
        if (CenterLink::product(link, cat)) let.push_back(link);
    check(let.empty(),
          "link: " + std::to_string(kRefused.size()) +
              " malformed or unknown links refused (catalogue ids, case, query, path tricks, unknown ids)",
          [&] { return joined(let, " "); });

    // Parsing and lookup are tested apart here: the parser must accept the id for its shape, so
    // the refusal can come only from the catalogue lookup.
    const std::string unknown = "quellon-center://get/no-such-plugin";
    check(CenterLink::parse(unknown) == std::optional<std::string>("no-such-plugin") &&
              !CenterLink::product(unknown, cat),
          "link: a well-formed id that is not in the catalogue opens nothing");
}

// The model lives on this thread, the main queue's, for this check only.
void signedOutLinkCheck(const std::string& base, const Catalogue& cat) {
    // The catalogue, the empty session and the server are set before the first link is handled, so
    // that the link meets a model that is signed out and knows its products.
    const auto model = AppModel::create();
    model->setCatalogue(cat);
    model->setSession(Session());
    model->setServer(base);
    const Route page = Route::product("squeeze-mini");
    model->handleLink("quellon-center://get/squeeze-mini");
    const bool routed = model->route() == page;
    // The second link must leave the page of the first one standing and show the toast; a refusal
    // that also changed the route would fail.
    model->handleLink("quellon-center://get/../bollard");
    const bool refused =
        model->route() == page && model->toast() == std::optional<std::string>("That link is not one the Quellon Center knows.");
    check(routed && refused, "Center, signed out: the link opens Squeeze Mini",
          [&] { return std::string("routed ") + yesNo(routed) + " \u00b7 refused " + yesNo(refused); });
}

}  // namespace

bool me0verified(const AccountService& svc) {
    const auto info = attempt([&] { return svc.me(); });
    return info && info->verified;
}

std::optional<std::tuple<DeviceCode, Session, AccountInfo>> mockSignIn(const std::shared_ptr<ApiClient>& api,
                                                                        const std::string& base,
                                                                        const std::string& machine) {
    // The code must be asked for first, because the approval names its user code, and the approval
    // must be posted before the wait, which would otherwise have nothing to end it.
    AccountService svc;
    svc.api = api;
    svc.machine = machine;
    try {
        const DeviceCode code = wait([&] { return svc.startDevice(); });
        http("POST", base + "/_mock/approve", nlohmann::json{{"user_code", code.user}});
        const Session session = wait([&] { return svc.waitForApproval(code); });
        const AccountInfo info = wait([&] { return svc.me(); });
        return std::make_tuple(code, session, info);
    } catch (...) {
        return std::nullopt;
    }
}

void freeFlows(const std::string& base, const std::filesystem::path& scratch, const Catalogue& cat,
               const std::shared_ptr<ApiClient>&, const AccountService& svc, const std::string& mine) {
    say("\u2014 free products with a Quellon account (API 2.1.0) \u2014");
    linkChecks(cat);
    signedOutLinkCheck(base, cat);
    check(me0verified(svc), "account: /api/me says the email is confirmed (verified)");
    consentFlows(base, svc);
    createAccountFlow(base, scratch, mine);
}

}  // namespace ql::SelfTest
