#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/Cancelled.h"
#include "core/Clock.h"
#include "core/IsoDate.h"
#include "core/Session.h"
#include "model/AccountInfo.h"
#include "model/ConsentText.h"
#include "model/DeviceCode.h"
#include "model/MarketingPref.h"

namespace ql {

// The account calls of the web service. Each call blocks its (worker) thread
// and throws the client's errors; `stop` ends a sleep or a request with Cancelled.
class AccountService {
public:
    using Sleep = std::function<void(Clock::duration, const std::stop_token&)>;
    using Poll = std::function<nlohmann::json(const std::stop_token&)>;

    // The maker's web site: the default approval page's base.
    static constexpr std::string_view webSite = "https://www.quellon.example";
    static constexpr size_t hostCharacters = 40;
    static constexpr size_t consentCharacters = 999;
    // The longest user code the sheet can show on one line.
    static constexpr size_t userCodeCharacters = 14;

    std::shared_ptr<ApiClient> api;
    std::string machine;
    // The wall clock and the poll's sleep; the model puts in its own so that
    // tests run on virtual time.
    std::function<Date()> now = [] { return std::chrono::system_clock::now(); };
    Sleep sleep = [](Clock::duration d, const std::stop_token& stop) { sleepFor(d, stop); };
    std::function<std::string()> computerName;  // default: this computer's name

    DeviceCode startDevice(std::stop_token stop = {}) const;
    // The new session, already stored.
    Session waitForApproval(const DeviceCode& code, std::stop_token stop = {}) const;
    // Never throws: the local session is dropped whatever the service says.
    void signOut(std::stop_token stop = {}) const;

    AccountInfo me(std::stop_token stop = {}) const;
    MarketingPref preferences(std::stop_token stop = {}) const;
    MarketingPref setMarketing(bool on, const std::string& consentVersion, std::stop_token stop = {}) const;
    ConsentText consentText(std::stop_token stop = {}) const;

    // A code reply read as it arrived at `arrived`; throws ApiError::odd(200)
    // without both codes or with a user code that is not a short code.
    static DeviceCode readDeviceCode(const nlohmann::json& reply, Date arrived);
    // Letters and digits in groups split by single hyphens or spaces, at most
    // `userCodeCharacters` in all ("WDJB-MJHT").
    static bool isUserCode(std::string_view code);
    // The name sent as `host`: valid UTF-8, cut at a character boundary.
    static std::string hostName(std::string_view computerName);
    // The poll loop over `poll`; returns the approving reply.
    static nlohmann::json awaitApproval(const DeviceCode& code, const Poll& poll, const std::function<Date()>& now,
                                        const Sleep& sleep, const std::stop_token& stop);
    // A wording reply read strictly; throws ApiError::odd(200) when malformed.
    static ConsentText readConsentText(const nlohmann::json& reply);
};

}  // namespace ql
