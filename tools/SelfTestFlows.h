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

    // A control of this mock.
    void hook(std::string_view name, const nlohmann::json& body = nlohmann::json::object()) const;
    // The requests the mock served, in order; empty when it cannot be read.
    std::vector<nlohmann::json> mockLog() const;
};

// The catalogue loader against the mock: live, unchanged, offline with and
// without a saved copy. Sets `live`.
void catalogueFlows(FlowState& state);

// Checked, resumable downloads through the mock's download service. Creates `fetcher`.
void downloadFlows(FlowState& state);

}  // namespace ql::SelfTest
