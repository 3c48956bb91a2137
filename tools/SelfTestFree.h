#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/ApiClient.h"
#include "core/Catalogue.h"
#include "core/Session.h"
#include "model/AccountInfo.h"
#include "model/AccountService.h"
#include "model/DeviceCode.h"

namespace ql::SelfTest {

// The links of the Center's own scheme, the signed-in account's confirmed
// address, the e-mail consent and a new account, against the mock at `base`;
// `api` and `svc` are signed in as the mock's account.
void freeFlows(const std::string& base, const std::filesystem::path& scratch, const Catalogue& cat,
               const std::shared_ptr<ApiClient>& api, const AccountService& svc, const std::string& mine);

// The profile's confirmed flag; false when the profile cannot be had.
bool me0verified(const AccountService& svc);

// A whole device-code sign-in, approved at the mock: the code, the session
// and the profile, or none when a call of the service failed.
std::optional<std::tuple<DeviceCode, Session, AccountInfo>> mockSignIn(const std::shared_ptr<ApiClient>& api,
                                                                        const std::string& base,
                                                                        const std::string& machine);

// Every address on the mock's own host in its outbox, in order, repeats kept.
std::vector<std::string> mailLinks(const std::string& base);

// Every address on `base` in `text` once JSON's "\/" and HTML's "&amp;" are
// undone; an address ends before white space, a quote, "<", ">", "\" or ")".
std::vector<std::string> linksIn(std::string text, const std::string& base);

// The wording, the preference off, pending, on through the mail's link,
// off, unsubscribed through the mail's link, and an outdated wording refused.
void consentFlows(const std::string& base, const AccountService& svc);

// A new account registered at the mock, signed in only once its address is
// confirmed, its offers off; signed out again at the end.
void createAccountFlow(const std::string& base, const std::filesystem::path& scratch, const std::string& mine);

}  // namespace ql::SelfTest
