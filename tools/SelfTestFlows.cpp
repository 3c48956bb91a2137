/*
 * Drives the flows against the local mock server and holds the catalogue and download checks. One
 * FlowState passes through all the groups: the catalogue checks fill in the live catalogue that
 * the download checks pick their product from, and the client and account set up at the start
 * serve the later groups. The checks steer the mock through its hooks and read its request log to
 * see what was really asked for, not just what came back. Within a group the order matters, since
 * saved catalogues, cached files and partial downloads carry over from one check to the next.
 */
#include "tools/SelfTestFlows.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/ApiError.h"
#include "core/BundledCatalogueSource.h"
#include "core/Cancelled.h"
#include "core/CatalogueLoader.h"
#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "engine/DownloadCache.h"
#include "engine/Hashing.h"
#include "engine/RangeFetch.h"
#include "model/MachineIdentifier.h"
#include "tools/SelfTest.h"
#include "tools/SelfTestSupport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql::SelfTest {

namespace {

// Nothing listens there, so the service cannot be reached.
constexpr const char* kNowhere = "http://127.0.0.1:9";

int64_t sizeOf(const fs::path& file) {
    // A missing or unreadable file counts as 0 bytes, the same as an empty one.
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<int64_t>(size);
}

std::shared_ptr<CatalogueSource> builtIn() { return std::make_shared<BundledCatalogueSource>(); }

}  // namespace

void FlowState::hook(std::string_view name, const json& body) const { SelfTest::hook(mock.base, name, body); }

// Returns the logged requests in order. A reply without a log array, or an entry that is not an
// object, gives an empty list, so callers see either the whole log or nothing.
std::vector<json> FlowState::mockLog() const {
    const json reply = obj(http("GET", mock.base + "/_mock/log").body);
    std::vector<json> out;
    const auto log = reply.find("log");
    if (log == reply.end() || !log->is_array()) return out;
    for (const auto& entry : *log) {
        if (!entry.is_object()) return {};
        out.push_back(entry);
    }
    return out;
}

// Tells whether the requests after the first `logged` entries resumed a download at `have` bytes.
// An empty string means yes: there was exactly one file request, its range was right and the
// answer was 206. For 2500000 bytes the range must be "bytes=2500000-". In other cases the text
// describes what was asked and answered, for use as a check's detail.
std::string FlowState::resumedFrom(size_t logged, int64_t have) const {
    const auto log = mockLog();
    std::vector<json> files;
    // The min keeps the start in range when the log could not be read and came back empty.
    for (size_t i = std::min(logged, log.size()); i < log.size(); ++i) {
        const json path = log[i].value("path", json());
        if (path.is_string() && path.get<std::string>().starts_with("/files/")) files.push_back(log[i]);
    }
    if (files.empty()) return "no file was asked for";
    const std::string asked = fmt::format("bytes={}-", have);
    std::vector<std::string> answers;
    for (const auto& entry : files) {
        // A missing key gives a JSON null, so the type tests below also cover absent values.
        const json range = entry.value("range", json());
        const json status = entry.value("status", json());
        answers.push_back((range.is_string() ? range.get<std::string>() : std::string("whole file")) + " \u2192 " +
                          (status.is_number_integer() ? std::to_string(status.get<int>()) : std::string("?")));
    }
    const json range = files.front().value("range", json());
    // One request exactly: a resume followed by a fresh download of the whole file must not pass.
    if (files.size() == 1 && range.is_string() && range.get<std::string>() == asked &&
        files.front().value("status", json()) == 206)
        return "";
    std::string out;
    for (const auto& a : answers) out += (out.empty() ? "" : ", ") + a;
    return out;
}

// Counts file requests whatever their status. Callers compare the number before and after a step.
size_t FlowState::filesServed() const {
    size_t n = 0;
    for (const auto& entry : mockLog()) {
        const json path = entry.value("path", json());
        if (path.is_string() && path.get<std::string>().starts_with("/files/")) ++n;
    }
    return n;
}

// Loads the catalogue four times: live, unchanged, offline with a saved copy, and offline without
// one. The first load must succeed for the next two to pass, since they depend on the copy it
// saved.
void catalogueFlows(FlowState& state) {
    CatalogueLoader loader(state.client, state.scratch / "catcache", builtIn());

    const auto first = attempt([&] { return loader.load(); });
    // Falls back to the catalogue from the local checks, so the later groups have something to
    // work with when this load fails.
    state.live = first ? first->catalogue : state.catalogue;
    {
        const Product* mstrip = state.live.product("mstrip");
        const Artifact* au = mstrip ? mstrip->artifact(Format::au) : nullptr;
        check(first && first->origin.kind == CatalogueLoader::Origin::Kind::live &&
                  state.live.product("selftest-zip") && au && au->root == "cdn",
              "catalogue: live from /api/catalogue", [&] {
                  return first ? fmt::format("{} products, origin {}", state.live.products.size(), first->origin.label())
                               : std::string("-");
              });
    }

    const auto second = attempt([&] { return loader.load(); });
    // The origin is "live" for a 200 as well as a 304, so only the mock's log can show that the
    // second load was answered with 304.
    bool notModified = false;
    for (const auto& entry : state.mockLog())
        if (entry.value("path", json()) == "/api/catalogue" && entry.value("status", json()) == 304) notModified = true;
    check(second && second->origin.kind == CatalogueLoader::Origin::Kind::live && notModified,
          "catalogue: unchanged \u2192 304 Not Modified, saved copy used");

    // Only the client is replaced; the loader keeps its folder, where the copy from the earlier
    // loads lies.
    loader.api = std::make_shared<ApiClient>(kNowhere, state.machine, SessionStore());
    const auto offline = attempt([&] { return loader.load(); });
    check(offline && offline->origin.kind == CatalogueLoader::Origin::Kind::saved &&
              offline->catalogue.product("selftest-zip"),
          "catalogue: offline \u2192 saved copy",
          [&] { return offline && offline->note ? *offline->note : std::string(); });

    // A separate folder that nothing has saved to leaves the built-in list as the only source.
    const CatalogueLoader empty(std::make_shared<ApiClient>(kNowhere, state.machine, SessionStore()),
                                state.scratch / "catcache-empty", builtIn());
    const auto bare = attempt([&] { return empty.load(); });
    check(bare && bare->origin == CatalogueLoader::Origin::bundled() && bare->catalogue.products.size() >= 80,
          "catalogue: offline, no saved copy \u2192 built-in list");
}

// Takes one artifact through a full download, reuse, a dropped connection, resuming, cancelling,
// damage and an expired link. The cache is cleared wherever a step must start from nothing, and
// kept where it must find the earlier file or part.
void downloadFlows(FlowState& state) {
    const DownloadCache cache(state.scratch / "cache");
    state.fetcher = std::make_shared<ServiceFetcher>(state.client);

    const Product* found = state.live.product("mstrip");
    const Artifact* foundArtifact = found ? found->artifact(Format::au) : nullptr;
    if (!foundArtifact) {
        check(false, "download tests", [] { return std::string("M-Strip missing from the mock catalogue"); });
        return;
    }
    const Product product = *found;
    const Artifact artifact = *foundArtifact;
    const ServiceFetcher& fetcher = *state.fetcher;

    auto fetch = [&]() {
        return fetcher.fetch(product, artifact, Format::au, cache, nullptr, std::stop_token());
    };
    // A missing file and a failed hash both count as no match, so a failed fetch can be passed in
    // directly.
    auto hashMatches = [&](const std::optional<fs::path>& file) {
        if (!file) return false;
        try {
            return Hashing::sha256(*file) == artifact.sha256;
        } catch (...) {
            return false;
        }
    };
    auto partSize = [&] {
        try {
            return sizeOf(cache.part(artifact));
        } catch (...) {
            return int64_t{0};
        }
    };
    // Takes a function rather than a path, so that an error thrown while the path is worked out is
    // caught here too.
    auto exists = [](const auto& where) {
        try {
            std::error_code ec;
            return fs::exists(where(), ec);
        } catch (...) {
            return false;
        }
    };

    const auto full = attempt(fetch);
    check(hashMatches(full), "download: full file, sha256 matches",
          [&] { return fmt::format("{} {} MB", artifact.file, artifact.bytes / 1'000'000); });

    // The hash alone would also match after a second download; the unchanged request count proves
    // the reuse.
    const size_t before = state.filesServed();
    const auto reused = attempt(fetch);
    check(hashMatches(reused) && state.filesServed() == before,
          "download: a checked copy in the cache is reused (no new download)");

    // Without this the checked copy would be reused and no connection would be there to drop.
    cache.clear();
    state.hook("config", {{"drop_after", 3'000'000}});
    const std::string dropped = failureOf(fetch);
    const int64_t kept = partSize();
    // The part may be smaller than the 3000000 bytes set for the drop, as not all that was sent
    // need have been written. Less than 1000000 counts as a failure.
    check(!dropped.empty() && kept >= 1'000'000 && kept <= 3'000'000, "download: dropped connection keeps the part",
          [&] { return fmt::format("{} bytes kept \u00b7 \u201c{}\u201d", kept, dropped); });

    // Noted before the fetch, so that resumedFrom judges only the requests made by this one.
    size_t logged = state.mockLog().size();
    const auto resumed = attempt(fetch);
    std::vector<std::string> ranges;
    for (const auto& entry : state.mockLog()) {
        const json range = entry.value("range", json());
        if (range.is_string()) ranges.push_back(range.get<std::string>());
    }
    const bool askedFromPart =
        std::find(ranges.begin(), ranges.end(), fmt::format("bytes={}-", kept)) != ranges.end();
    const std::string rest = state.resumedFrom(logged, kept);
    check(resumed && askedFromPart && rest.empty() && hashMatches(resumed),
          "download: resumes with Range from where it stopped, sha256 matches", [&] {
              const std::string last = ranges.empty() ? std::string("no Range sent") : ranges.back();
              return rest.empty() ? last : last + " \u00b7 " + rest;
          });

    cache.clear();
    // Slows the transfer so that the cancel lands while it is still under way.
    state.hook("config", {{"throttle", 2'000'000}});
    int64_t cancelledAt = 0;
    {
        // Atomic because the fetch reports progress from the task while this thread reads it.
        std::atomic<double> progress{0.0};
        auto task = Task<fs::path>::run([&](std::stop_token stop) {
            return fetcher.fetch(product, artifact, Format::au, cache,
                                 [&progress](double f) { progress.store(f); }, stop);
        });
        const auto start = std::chrono::steady_clock::now();
        // Polls every 50 ms until 15 percent has arrived, but for no more than 20 seconds, so a
        // stalled download cannot hang the run. The cancel follows in either case.
        while (progress.load() < 0.15 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        task.cancel();
        bool cancelled = false;
        try {
            // This is the wait that takes a task, not the one in SelfTest that takes a function.
            // It also makes sure the task has ended before the part is measured and `progress`
            // goes out of scope.
            ql::wait(task);
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (...) {
        }
        const int64_t size = partSize();
        // Kept outside the block because the next check expects the download to go on from exactly
        // this byte.
        cancelledAt = size;
        check(size > 0 && cancelled, "download: cancel stops it and keeps what arrived",
              [&] { return fmt::format("{} bytes kept", size); });
    }

    state.hook("config", {{"throttle", 0}});
    logged = state.mockLog().size();
    const bool afterCancel = hashMatches(attempt(fetch));
    const std::string restAfterCancel = state.resumedFrom(logged, cancelledAt);
    check(afterCancel && restAfterCancel.empty(), "download: resumes after cancel", [&] { return restAfterCancel; });

    cache.clear();
    state.hook("config", {{"corrupt", artifact.file}});
    const std::string damaged = failureOf(fetch);
    // The message must say "damaged", and neither the part nor the final file may remain, or a
    // later fetch could build on bad data.
    check(damaged.find("damaged") != std::string::npos && !exists([&] { return cache.part(artifact); }) &&
              !exists([&] { return cache.final(artifact); }),
          "download: bad sha256 refused and thrown away", [&] { return "\u201c" + damaged + "\u201d"; });
    state.hook("config", {{"corrupt", ""}});

    state.hook("config", {{"url_ttl", 1}});
    const json links = obj(http("GET", state.mock.base + "/api/download/mstrip/" + product.latest + "?os=mac&format=au").body);
    // The link above was asked for while url_ttl was 1. The normal value is put back at once, and
    // the 2200 ms pause lets that link run out before it is used.
    state.hook("config", {{"url_ttl", 900}});
    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    std::string stale;
    {
        // Follows files, au, url through the reply without copying. A missing step ends with a
        // null pointer, so `stale` stays empty and the check fails.
        const json* at = &links;
        for (const char* key : {"files", "au", "url"}) {
            if (!at->is_object() || !at->contains(key)) {
                at = nullptr;
                break;
            }
            at = &(*at)[key];
        }
        if (at && at->is_string()) {
            const std::string link = at->get<std::string>();
            try {
                wait([&] {
                    // Uses RangeFetch directly, without the fetcher, so that the error code for
                    // the expired link is seen here.
                    RangeFetch transfer(state.scratch / "expired.part", [](int64_t, int64_t) {});
                    transfer.run(link);
                    return 0;
                });
            } catch (const ApiError& e) {
                stale = e.code;
            } catch (const std::exception& e) {
                stale = e.what();
            }
        }
    }
    check(stale == "link_expired", "download: an expired link is recognised (a new one is asked for)",
          [&] { return stale; });

    cache.clear();
    check(cache.bytes() == 0, "download cache: Clear empties it");
}

// Sets up the shared state, starts the mock and runs the groups in order. If the mock does not
// start, one failed check is recorded and the rest is left out.
void flows(const fs::path& scratch, const Catalogue& catalogue, const LogMark& logStart) {
    say("\u2014 phase 2: every flow against the local mock server \u2014");

    FlowState state;
    state.scratch = scratch;
    state.catalogue = catalogue;
    state.machine = MachineIdentifier::current();
    state.logStart = logStart;

    const fs::path mockState = scratch / "mock";
    std::error_code ec;
    fs::create_directories(mockState, ec);
    auto mock = startMock(mockState);
    if (!mock) {
        check(false, "mock server starts on 127.0.0.1", [&] { return "see " + mockState.string() + "/mock.log"; });
        return;
    }
    state.mock = *mock;
    check(state.mock.base.starts_with("http://127.0.0.1:"), "mock server starts on 127.0.0.1",
          [&] { return state.mock.base; });

    // The session file lies in the scratch folder, apart from any session the user has.
    state.client = std::make_shared<ApiClient>(state.mock.base, state.machine,
                                               SessionStore(SecretFile(scratch / "Center2" / "session.json")));

    // The account uses the same client as the other checks, so a sign-in or sign-out through it
    // shows in state.client's session store.
    state.account.api = state.client;
    state.account.machine = state.machine;

    catalogueFlows(state);
    downloadFlows(state);
    // Clears the limits used up by the requests so far, so that they cannot disturb the sign-in
    // checks.
    state.hook("reset_limits");
    signInFlows(state);
    installCycles(state);
    // Must stay last, because it signs out and stops the mock.
    closingChecks(state);
}

}  // namespace ql::SelfTest
