#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/Catalogue.h"
#include "engine/ServiceFetcher.h"
#include "model/AccountService.h"
#include "tools/LogMark.h"
#include "tools/SelfTestMock.h"

namespace ql::SelfTest {

// What every step of the flows against the mock shares.
struct FlowState {
    std::filesystem::path scratch;
    // The catalogue the checks on this computer loaded.
    Catalogue catalogue;
    Mock mock;
    // The per-computer identifier, as the application sends it.
    std::string machine;
    // Over the mock's base, with its session in scratch/Center2/session.json.
    std::shared_ptr<ApiClient> client;
    // The first live catalogue, or `catalogue` when that load gave nothing.
    Catalogue live;
    std::shared_ptr<ServiceFetcher> fetcher;
    // Over `client` and `machine`.
    AccountService account;
    // The session the approval on the mock's site gave; signed out when it failed.
    Session approved;
    // The per-user and the all-users install roots of the install cycles.
    std::filesystem::path home;
    std::filesystem::path sys;
    // Where the install cycles' old copies went in the Trash, in order.
    std::vector<std::filesystem::path> trashed;
    // Where the log stood when the run began.
    LogMark logStart;

    // A control of this mock.
    void hook(std::string_view name, const nlohmann::json& body = nlohmann::json::object()) const;
    // The requests the mock served, in order; empty when it cannot be read.
    std::vector<nlohmann::json> mockLog() const;
    // How many of those requests were for a file of the download service.
    size_t filesServed() const;
    // Empty when the download-service files asked for since the first `logged`
    // log entries were one request for the bytes after the first `have`,
    // answered 206 with the rest; otherwise what was asked for and answered.
    std::string resumedFrom(size_t logged, int64_t have) const;
};

// The catalogue loader against the mock: live, unchanged, offline with and
// without a saved copy. Sets `live`.
void catalogueFlows(FlowState& state);

// Checked, resumable downloads through the mock's download service. Creates `fetcher`.
void downloadFlows(FlowState& state);

// The device-code sign-in approved and refused on the mock's site, the
// private session file, the silent refresh and the limit on sign-in starts.
// Leaves `client` signed in when the approval worked.
void signInFlows(FlowState& state);

// Whole product lives in test roots under the scratch folder: a zip product
// for the user, a package product for all users, a bundle of another maker.
void installCycles(FlowState& state);

// The free flows, then the update feed, the diagnostics report, masking in
// the log, the login item, an older settings file, the quoting of script
// words and the sign-out; last the Trash is emptied of the cycles' copies
// and the mock is stopped.
void closingChecks(FlowState& state);

// "log: tokens hidden": the masking, and the log written since `logStart`.
void logCheck(FlowState& state);

// The text holds a long signed token: 40 or more of A-Z, a-z, 0-9, "_" and
// "-", a full stop, then 300 or more of the same.
bool hasSignedToken(std::string_view text);

}  // namespace ql::SelfTest
