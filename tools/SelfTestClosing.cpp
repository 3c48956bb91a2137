/*
 * Holds the last group of checks against the mock service, followed by the clean-up. The checks
 * share one FlowState, whose client still holds a session when they begin. Their order matters:
 * the log check compares the log with the live tokens, so it runs before sign-out discards them,
 * and sign-out needs the mock still running. Trashed items are removed and the mock is stopped
 * only after that.
 */
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/ApiError.h"
#include "core/AppInfo.h"
#include "core/Log.h"
#include "core/Utf8.h"
#include "core/Version.h"
#include "model/AppModel.h"
#include "model/CenterUpdate.h"
#include "model/Diagnostics.h"
#include "model/Settings.h"
#include "platform/LoginItem.h"
#include "platform/Sh.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "tools/SelfTestFlows.h"
#include "tools/SelfTestFree.h"
#include "tools/SelfTestSupport.h"
#include "tools/TrashedItem.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql::SelfTest {

namespace {

// Uses the older keys: settingsCheck expects "all" to become the system scope and
// checkUpdatesOnLaunch to become notifyUpdates.
constexpr std::string_view kOlderSettings =
    R"({"scope":"all","formats":["vst3"],"downloadFolder":"/tmp/x","checkUpdatesOnLaunch":true,"keepDownloads":false,"appearance":"dark"})";

// Has a single quote, double quotes, spaces and a variable, each of which a shell would change if
// it were not quoted.
constexpr std::string_view kQuotingSample = "it's a \"test\" $HOME";

// The base64url alphabet, without the "=" padding.
bool isTokenChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

size_t characters(std::string_view utf8) {
    size_t n = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped, so a two-byte letter counts once.
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void updateFeedCheck(FlowState& state) {
    std::optional<CenterUpdate> update;
    try {
        const auto reply = wait([&] { return state.client->raw("/center/appcast.xml"); });
        // A status other than 200, a failed call and a failed parse all leave `update` empty, and
        // so end in the same failed check.
        if (reply.status == 200) update = CenterUpdate::parse(isStrictUtf8(reply.body) ? reply.body : std::string());
    } catch (...) {
    }
    if (!update) {
        check(false, "Center update: appcast");
        return;
    }
    check(update->version == "1.1.0" && Version::less(AppInfo::version(), update->version) && !update->notes.empty(),
          "Center update: appcast read, 1.1.0 is newer than " + AppInfo::version());
}

void diagnosticsCheck(FlowState& state) {
    const auto model = AppModel::create();
    // Both roots are set before the rescan, so that it looks in the test's folders.
    model->installRoot = state.home;
    model->systemRoot = state.sys;
    model->rescan();
    const std::string text = Diagnostics::text(*model);
    const json report = Diagnostics::report(*model);
    const bool clean = !hasSignedToken(text);
    const auto answer = http("POST", state.mock.base + "/api/support/diagnostics", report);
    check(clean && answer.status == 200 && text.find(state.machine) != std::string::npos,
          "diagnostics: report has this Mac, no signed tokens; the server accepts it", [&] {
              const json reply = obj(answer.body);
              const auto id = reply.find("id");
              return std::to_string(characters(text)) + " characters, " +
                     (id != reply.end() && id->is_string() ? id->get<std::string>() : std::to_string(answer.status));
          });
}

void settingsCheck() {
    bool ok = false;
    try {
        const json parsed = json::parse(kOlderSettings);
        if (parsed.is_object()) {
            const Settings s = Settings::fromJson(parsed);
            ok = s.installScope() == InstalledBundle::Scope::system && s.formats == std::vector<Format>{Format::vst3} &&
                 s.notifyUpdates && s.appearance == "dark";
        }
    } catch (...) {
    }
    check(ok, "settings: a phase-1 settings file still loads");
}

void signOutCheck(FlowState& state) {
    const SessionStore& store = state.client->sessions();
    // Read before signing out, because the token is needed afterwards to show that the server no
    // longer takes it.
    const std::string oldRefresh = store.load().refresh;
    attempt([&] {
        state.account.signOut();
        return 0;
    });
    // Stays empty when me() succeeds or fails with something other than an ApiError, and the check
    // below then fails.
    std::optional<std::string> code;
    try {
        wait([&] { return state.account.me(); });
    } catch (const ApiError& e) {
        code = e.code;
    } catch (...) {
    }
    // Presents the old refresh token once more. Deleting the local file alone would not pass,
    // since the answer must be invalid_grant.
    const auto reuse = http("POST", state.mock.base + "/api/auth/token",
                            json{{"grant", "refresh"}, {"refresh_token", oldRefresh}});
    const json answer = obj(reuse.body);
    std::error_code ec;
    check(!store.load().signedIn() && !fs::exists(store.file.url, ec) && code == "unauthorized" &&
              answer.value("code", json()) == "invalid_grant",
          "sign-out: session file deleted, the server revoked the refresh token");
}

}  // namespace

// Looks for a run of at least 40 token characters, a dot, then a run of at least 300. The scan
// goes on from the dot, so the second run can be the first of the next pair: in a token with parts
// of 36, 200 and 342 characters, the first pair fails on 36 and the second pair matches.
bool hasSignedToken(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        if (!isTokenChar(text[i])) {
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < text.size() && isTokenChar(text[i])) ++i;
        if (i - start < 40 || i >= text.size() || text[i] != '.') continue;
        size_t end = i + 1;
        while (end < text.size() && isTokenChar(text[end])) ++end;
        if (end - (i + 1) >= 300) return true;
    }
    return false;
}

// The masking itself, and the log this run wrote (an older run's lines are
// not this run's to judge): none of the session's tokens stands in it, and
// masking it again changes nothing.
void logCheck(FlowState& state) {
    const bool masked = Log::redact("Bearer " + std::string("abcdefghijklmnopqrstuvwxyz")) == "Bearer <hidden>";
    const Session now = state.client->sessions().load();
    const std::string log = state.logStart.textSince();
    // If masking would still change the text, something was written to the log unmasked.
    bool clean = Log::redact(log) == log;
    // Covers the tokens held now as well as those in state.approved. Empty ones are skipped
    // because an empty string is found in any text.
    for (const std::string& token : {now.access, now.refresh, state.approved.access, state.approved.refresh})
        if (!token.empty() && log.find(token) != std::string::npos) clean = false;
    check(masked && clean, "log: tokens hidden");
}

void closingChecks(FlowState& state) {
    // The limits are reset on both sides of freeFlows, so that requests made before it do not
    // count against it, nor its own against the checks that follow.
    state.hook("reset_limits");
    freeFlows(state.mock.base, state.scratch, state.live, state.client, state.account, state.machine);
    state.hook("reset_limits");

    updateFeedCheck(state);
    diagnosticsCheck(state);
    logCheck(state);
    check(!LoginItem::center().enabled(), "login item: off unless the person turns it on");
    settingsCheck();

    // Passes the quoted sample through a real shell; printf %s adds no newline, so the output must
    // equal the sample exactly.
    const auto quoted = Shell::run(ToolPaths::path(ToolPaths::sh), {"-c", "printf %s " + Sh::q(kQuotingSample)});
    check(quoted.out == kQuotingSample, "admin scripts: paths are quoted safely");

    signOutCheck(state);

    for (const auto& item : state.trashed) TrashedItem::remove(item);
    // Comes last because signOutCheck still sends requests to the mock.
    state.mock.stop();
}

}  // namespace ql::SelfTest
