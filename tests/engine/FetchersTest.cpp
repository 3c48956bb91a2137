#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/ApiError.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "core/SessionStore.h"
#include "engine/AnyFetcher.h"
#include "engine/DownloadCache.h"
#include "engine/Hashing.h"
#include "engine/LocalFetcher.h"
#include "engine/LocalFileSource.h"
#include "engine/ServiceFetcher.h"
#include "MockService.h"
#include "support/EngineServer.h"
#include "support/TestEnv.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ql::AnyFetcher;
using ql::ApiClient;
using ql::ApiError;
using ql::Artifact;
using ql::CenterError;
using ql::DownloadCache;
using ql::Format;
using ql::LocalFetcher;
using ql::LocalFileSource;
using ql::Product;
using ql::ServiceFetcher;
using ql::test::EngineServer;
using ql::test::readFile;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

std::string bytesOf(size_t size, unsigned seed = 7) { return ql::test::seededBytes(size, seed); }

std::string sha256Of(const std::string& data) {
    TempDir dir;
    writeFile(dir / "f", data);
    return ql::Hashing::sha256(dir / "f");
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Thread-safe record of the fractions a fetch reports.
struct Fractions {
    std::mutex m;
    std::vector<double> all;
    ql::ArtifactFetcher::Progress callback() {
        return [this](double f) {
            std::lock_guard lock(m);
            all.push_back(f);
        };
    }
    std::vector<double> values() {
        std::lock_guard lock(m);
        return all;
    }
    bool neverBackwards() {
        const auto v = values();
        return std::is_sorted(v.begin(), v.end());
    }
};

bool logHas(std::string_view text) {
    const auto tail = ql::Log::tail(400);
    return std::any_of(tail.begin(), tail.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

using ql::test::messageOf;

std::shared_ptr<ApiClient> clientFor(const std::string& base, const fs::path& folder) {
    return std::make_shared<ApiClient>(base, "test-machine", ql::SessionStore(ql::SecretFile(folder / "session.json")));
}

Product productNamed(const std::string& id, const std::string& version) {
    Product p;
    p.id = id;
    p.name = id;
    p.latest = version;
    p.bundleId = "com.quellon." + id;
    p.bundleName = "M-Strip";
    p.licence = "free";
    return p;
}

Artifact artifactOf(const std::string& file, const std::string& contents, const std::string& root = "cdn") {
    Artifact a;
    a.root = root;
    a.file = file;
    a.type = "zip";
    a.sha256 = sha256Of(contents);
    a.bytes = static_cast<int64_t>(contents.size());
    a.bundle = "M-Strip.component";
    return a;
}

}  // namespace

// --- Against the mock service ------------------------------------------------

class MockFetch : public ql::test::WithMock<> {
protected:
    void SetUp() override {
        mock_->resetDownloads();
        const ql::Catalogue catalogue = mock_->catalogue();
        const Product* p = catalogue.product("mstrip");
        ASSERT_NE(p, nullptr);
        product_ = *p;
        ASSERT_NE(product_.artifact(Format::au), nullptr);
        artifact_ = *product_.artifact(Format::au);
        ASSERT_GT(artifact_.bytes, 3'000'000);
    }
    void TearDown() override { mock_->resetDownloads(); }

    ServiceFetcher fetcher() const { return ServiceFetcher(clientFor(mock_->base(), dir_.path())); }
    fs::path fetch(Fractions& fractions, std::stop_token stop = {}) const {
        return fetcher().fetch(product_, artifact_, Format::au, cache_, fractions.callback(), stop);
    }
    // Requests for links and files so far, as the mock logged them.
    std::vector<json> downloadRequests() const {
        std::vector<json> out;
        for (const auto& entry : mock_->log()) {
            const std::string path = entry.at("path");
            if (path.starts_with("/files/") || path.starts_with("/api/download/")) out.push_back(entry);
        }
        return out;
    }
    std::vector<json> fileRequests() const {
        std::vector<json> out;
        for (const auto& entry : downloadRequests())
            if (entry.at("path").get<std::string>().starts_with("/files/")) out.push_back(entry);
        return out;
    }

    TempDir dir_;
    DownloadCache cache_{dir_ / "cache"};
    Product product_;
    Artifact artifact_;
};

TEST_F(MockFetch, FullDownloadIsCheckedAndThenReusedWithoutARequest) {
    Fractions first;
    const fs::path file = fetch(first);
    EXPECT_EQ(file, cache_.final(artifact_));
    EXPECT_EQ(ql::Hashing::sha256(file), artifact_.sha256);
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));
    ASSERT_FALSE(first.values().empty());
    EXPECT_DOUBLE_EQ(first.values().back(), 1.0);
    EXPECT_TRUE(first.neverBackwards());

    const size_t served = downloadRequests().size();
    EXPECT_EQ(fileRequests().size(), 1u);
    Fractions again;
    EXPECT_EQ(fetch(again), file);
    EXPECT_EQ(again.values(), std::vector<double>{1.0});
    EXPECT_EQ(downloadRequests().size(), served);
}

TEST_F(MockFetch, ADroppedConnectionKeepsThePartAndTheNextFetchResumesFromIt) {
    mock_->control("config", {{"drop_after", 1'000'000}});
    Fractions first;
    const std::string message = messageOf([&] { fetch(first); });
    EXPECT_TRUE(message.starts_with("The download stopped (")) << message;
    EXPECT_EQ(fs::file_size(cache_.part(artifact_)), 1'000'000u);
    EXPECT_FALSE(fs::exists(cache_.final(artifact_)));

    Fractions second;
    fetch(second);
    const auto files = fileRequests();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back().at("range"), "bytes=1000000-");
    EXPECT_EQ(files.back().at("status"), 206);
    EXPECT_EQ(ql::Hashing::sha256(cache_.final(artifact_)), artifact_.sha256);
    for (double f : second.values()) EXPECT_GE(f, 1'000'000.0 / static_cast<double>(artifact_.bytes));
}

TEST_F(MockFetch, CancelKeepsWhatArrivedAndTheNextFetchResumes) {
    mock_->control("config", {{"throttle", 2'000'000}});
    std::stop_source stop;
    Fractions seen;
    const auto record = seen.callback();
    EXPECT_THROW(fetcher().fetch(product_, artifact_, Format::au, cache_,
                                 [&](double f) {
                                     record(f);
                                     if (f >= 0.1) stop.request_stop();
                                 },
                                 stop.get_token()),
                 ql::Cancelled);
    const auto kept = fs::file_size(cache_.part(artifact_));
    EXPECT_GE(kept, static_cast<uintmax_t>(artifact_.bytes / 10));
    EXPECT_LT(kept, static_cast<uintmax_t>(artifact_.bytes));

    mock_->control("config", {{"throttle", 0}});
    Fractions again;
    fetch(again);
    EXPECT_EQ(fileRequests().back().at("range"), "bytes=" + std::to_string(kept) + "-");
    EXPECT_EQ(ql::Hashing::sha256(cache_.final(artifact_)), artifact_.sha256);
}

TEST_F(MockFetch, ADamagedFileIsRefusedAndDeleted) {
    mock_->control("config", {{"corrupt", artifact_.file}});
    Fractions fractions;
    EXPECT_EQ(messageOf([&] { fetch(fractions); }),
              "The download of " + artifact_.file +
                  " was damaged on the way (its checksum did not match), so nothing was installed. Try again; it "
                  "starts over.");
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));
    EXPECT_FALSE(fs::exists(cache_.final(artifact_)));

    mock_->control("config", {{"corrupt", ""}});
    fetch(fractions);
    EXPECT_EQ(fileRequests().back().count("range"), 0u);  // started over
    EXPECT_EQ(ql::Hashing::sha256(cache_.final(artifact_)), artifact_.sha256);
}

TEST_F(MockFetch, ALinkThatExpiresTwiceIsThrownAfterOneRenewal) {
    mock_->control("config", {{"url_ttl", 0}});
    const size_t before = downloadRequests().size();
    Fractions fractions;
    try {
        fetch(fractions);
        FAIL() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code, "link_expired");
        EXPECT_EQ(e.status, 410);
    }
    std::vector<std::string> paths;
    const auto log = downloadRequests();
    for (size_t i = before; i < log.size(); ++i) paths.push_back(log[i].at("path"));
    const std::string link = "/api/download/" + product_.id + "/" + product_.latest;
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], link);
    EXPECT_TRUE(paths[1].starts_with("/files/"));
    EXPECT_EQ(paths[2], link);
    EXPECT_TRUE(paths[3].starts_with("/files/"));
    EXPECT_TRUE(logHas("download link expired, asking for a new one"));
}

TEST_F(MockFetch, AFormatTheServiceDoesNotOfferIsItsError) {
    const size_t filesBefore = fileRequests().size();
    Fractions fractions;
    try {
        fetcher().fetch(product_, artifact_, Format::app, cache_, fractions.callback(), {});
        FAIL() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code, "no_version");
        EXPECT_EQ(e.status, 404);
    }
    EXPECT_EQ(fileRequests().size(), filesBefore);
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));
}

// --- Against a local service that misbehaves on purpose ----------------------

namespace {

// A download service: links under /api/download/, files under /files/. Tests
// change what it does between tries.
struct FakeService {
    std::mutex m;
    std::string file;                       // what /files/ serves
    std::optional<std::string> linkSha;     // sha256 in the link reply
    json linkReply;                         // replaces the usual reply when not null
    int expireFiles = 0;                    // this many file requests answer 410 link_expired
    std::optional<size_t> cutNextAfter;     // the next file answer stops after this many bytes
    bool ignoreRange = false;
    bool sendLength = true;
    std::unique_ptr<EngineServer> server;

    FakeService() {
        server = std::make_unique<EngineServer>([this](const EngineServer::Request& r) { return answer(r); });
    }
    std::string base() const { return server->base(); }

    EngineServer::Reply answer(const EngineServer::Request& r) {
        std::lock_guard lock(m);
        EngineServer::Reply reply;
        if (r.target.starts_with("/api/download/")) {
            reply.headers = {{"Content-Type", "application/json"}};
            if (!linkReply.is_null()) {
                reply.body = linkReply.dump();
                return reply;
            }
            json entry = {{"url", base() + "/files/token/Plug.zip"}};
            if (linkSha) entry["sha256"] = *linkSha;
            reply.body = json{{"ok", true}, {"files", {{"au", entry}}}}.dump();
            return reply;
        }
        if (expireFiles > 0) {
            --expireFiles;
            reply.status = 410;
            reply.body = R"({"ok": false, "code": "link_expired", "error": "This download link has expired."})";
            return reply;
        }
        const auto range = r.header("Range");
        size_t from = 0;
        if (range && !ignoreRange) {
            from = std::stoul(range->substr(6));
            reply.status = 206;
            reply.headers = {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                                   std::to_string(file.size() - 1) + "/" +
                                                   std::to_string(file.size())}};
        }
        reply.body = file.substr(from);
        reply.contentLength = sendLength;
        reply.cutAfter = cutNextAfter;
        cutNextAfter.reset();
        return reply;
    }
    template <typename Fn>
    void change(Fn&& fn) {
        std::lock_guard lock(m);
        fn(*this);
    }
};

}  // namespace

class LocalServiceFetch : public ::testing::Test {
protected:
    void SetUp() override {
        service_.file = content_;
        artifact_ = artifactOf("Plug.zip", content_);
        service_.linkSha = artifact_.sha256;
    }
    fs::path fetch(Fractions& fractions, const Product& product) {
        return ServiceFetcher(clientFor(service_.base(), dir_.path()))
            .fetch(product, artifact_, Format::au, cache_, fractions.callback(), {});
    }
    fs::path fetch(Fractions& fractions) { return fetch(fractions, product_); }
    size_t linkRequests() const { return service_.server->count("/api/download/"); }
    size_t fileRequests() const { return service_.server->count("/files/"); }

    const std::string content_ = bytesOf(400'000);
    FakeService service_;
    TempDir dir_;
    DownloadCache cache_{dir_ / "cache"};
    Product product_ = productNamed("m-strip", "1.2.0");
    Artifact artifact_;
};

TEST_F(LocalServiceFetch, AnExpiredLinkIsRenewedOnceAndTheTransferResumes) {
    service_.change([](FakeService& s) { s.cutNextAfter = 150'000; });
    Fractions first;
    EXPECT_TRUE(messageOf([&] { fetch(first); }).starts_with("The download stopped ("));
    ASSERT_EQ(fs::file_size(cache_.part(artifact_)), 150'000u);

    service_.change([](FakeService& s) { s.expireFiles = 1; });
    Fractions second;
    EXPECT_EQ(fetch(second), cache_.final(artifact_));
    EXPECT_EQ(readFile(cache_.final(artifact_)), content_);
    EXPECT_EQ(linkRequests(), 3u);
    const auto requests = service_.server->requests();
    EXPECT_EQ(requests.back().header("Range"), "bytes=150000-");
    EXPECT_TRUE(logHas("download link expired, asking for a new one"));
    EXPECT_TRUE(second.neverBackwards());
}

TEST_F(LocalServiceFetch, ChecksumsOfServiceAndCatalogueMustAgree) {
    service_.change([](FakeService& s) { s.linkSha = std::string(64, 'a'); });
    Fractions fractions;
    EXPECT_EQ(messageOf([&] { fetch(fractions); }),
              "The download service and the catalogue disagree about Plug.zip, so nothing was downloaded. Check for "
              "updates, then try again.");
    EXPECT_EQ(fileRequests(), 0u);
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));

    // Letter case does not count, and a reply without a checksum is proved by the seal alone.
    for (const std::optional<std::string>& sha : {std::optional(upper(artifact_.sha256)), std::optional<std::string>()}) {
        fs::remove_all(cache_.folder);
        service_.change([&](FakeService& s) { s.linkSha = sha; });
        EXPECT_EQ(readFile(fetch(fractions)), content_);
    }
}

TEST_F(LocalServiceFetch, RepliesWithoutAUsableLinkAreNoVersion) {
    const std::vector<json> replies = {
        {{"ok", true}},
        {{"ok", true}, {"files", "au"}},
        {{"ok", true}, {"files", {{"vst3", {{"url", "https://cdn.example.com/x"}}}}}},
        {{"ok", true}, {"files", {{"au", "https://cdn.example.com/x"}}}},
        {{"ok", true}, {"files", {{"au", {{"url", 42}}}}}},
        {{"ok", true}, {"files", {{"au", {{"url", "not a url"}}}}}},
        // Plain http only to this computer, and never with credentials in the address.
        {{"ok", true}, {"files", {{"au", {{"url", "http://cdn.example.com/Plug.zip"}}}}}},
        {{"ok", true}, {"files", {{"au", {{"url", "ftp://127.0.0.1/Plug.zip"}}}}}},
        {{"ok", true}, {"files", {{"au", {{"url", "http://user:secret@127.0.0.1/Plug.zip"}}}}}},
    };
    for (const auto& reply : replies) {
        service_.change([&](FakeService& s) { s.linkReply = reply; });
        try {
            Fractions fractions;
            fetch(fractions);
            ADD_FAILURE() << reply.dump();
        } catch (const ApiError& e) {
            EXPECT_EQ(e, ApiError("no_version", "M-Strip is not available for download right now.", 0)) << reply.dump();
        }
    }
    EXPECT_EQ(fileRequests(), 0u);
}

TEST_F(LocalServiceFetch, FreeProductsAskWithoutTheSessionPaidOnesWithIt) {
    ql::Session session;
    session.access = "access-token-for-the-test-0123456789";
    session.refresh = "refresh-token";
    session.expires = static_cast<double>(std::time(nullptr)) + 3600;
    ql::SessionStore(ql::SecretFile(dir_ / "session.json")).save(session);

    Fractions fractions;
    fetch(fractions);
    fs::remove_all(cache_.folder);
    Product paid = product_;
    paid.licence = "paid";
    fetch(fractions, paid);

    std::vector<EngineServer::Request> links, files;
    for (const auto& r : service_.server->requests()) (r.target.starts_with("/files/") ? files : links).push_back(r);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_FALSE(links[0].header("Authorization"));
    EXPECT_EQ(links[1].header("Authorization"), "Bearer " + session.access);
    for (const auto& f : files) EXPECT_FALSE(f.header("Authorization"));
}

TEST_F(LocalServiceFetch, IdAndVersionTravelAsEncodedPathSegments) {
    EXPECT_EQ(ServiceFetcher::linkPath(productNamed("m-strip", "1.2.0"), Format::au),
              "/api/download/m-strip/1.2.0?os=mac&format=au");
    EXPECT_EQ(ServiceFetcher::linkPath(productNamed("a b/c?d#e", "1.0/../x"), Format::vst3),
              "/api/download/a%20b%2Fc%3Fd%23e/1.0%2F..%2Fx?os=mac&format=vst3");
    EXPECT_EQ(ServiceFetcher::linkPath(productNamed("..", "."), Format::app), "/api/download/%2E%2E/%2E?os=mac&format=app");

    Fractions fractions;
    fetch(fractions, productNamed("../../_mock/config", "1.0"));
    EXPECT_EQ(service_.server->requests().front().target,
              "/api/download/..%2F..%2F_mock%2Fconfig/1.0?os=mac&format=au");
}

TEST_F(LocalServiceFetch, AServerThatIgnoresRangeRestartsWithoutTheBarGoingBack) {
    service_.change([](FakeService& s) { s.cutNextAfter = 200'000; });
    Fractions first;
    messageOf([&] { fetch(first); });
    ASSERT_EQ(fs::file_size(cache_.part(artifact_)), 200'000u);

    service_.change([](FakeService& s) { s.ignoreRange = true; });
    Fractions second;
    EXPECT_EQ(readFile(fetch(second)), content_);
    EXPECT_TRUE(second.neverBackwards());
    for (double f : second.values()) EXPECT_GE(f, 0.5);
}

TEST_F(LocalServiceFetch, AFileThatChangesBetweenTriesIsNeverSealedAndTheNextTryStartsOver) {
    // The first try gets a stale file and is cut; the second continues it with the right one.
    const std::string stale = bytesOf(400'000, 99);
    service_.change([&](FakeService& s) {
        s.file = stale;
        s.cutNextAfter = 100'000;
    });
    Fractions fractions;
    messageOf([&] { fetch(fractions); });
    service_.change([&](FakeService& s) { s.file = content_; });
    EXPECT_TRUE(messageOf([&] { fetch(fractions); }).starts_with("The download of Plug.zip was damaged on the way"));
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));
    EXPECT_FALSE(fs::exists(cache_.final(artifact_)));

    EXPECT_EQ(readFile(fetch(fractions)), content_);
    EXPECT_FALSE(service_.server->requests().back().header("Range"));
}

TEST_F(LocalServiceFetch, AnUnknownTotalReportsZeroAndTheSealStillDecides) {
    service_.change([](FakeService& s) { s.sendLength = false; });
    Fractions fractions;
    EXPECT_EQ(readFile(fetch(fractions)), content_);
    ASSERT_FALSE(fractions.values().empty());
    for (double f : fractions.values()) EXPECT_EQ(f, 0.0);
}

TEST_F(LocalServiceFetch, ABodyLongerThanTheCatalogueSaysIsDamagedAndStopsThere) {
    service_.change([&](FakeService& s) {
        s.sendLength = false;
        s.file = content_ + bytesOf(16 << 20);
    });
    Fractions fractions;
    EXPECT_EQ(messageOf([&] { fetch(fractions); }),
              "The download of Plug.zip was damaged on the way (it was larger than the catalogue says), so nothing "
              "was installed. Try again; it starts over.");
    EXPECT_FALSE(fs::exists(cache_.part(artifact_)));
    EXPECT_FALSE(fs::exists(cache_.final(artifact_)));
}

TEST_F(LocalServiceFetch, AnUnusableCatalogueFileNameSendsNothing) {
    artifact_.file = "../../escape.zip";
    Fractions fractions;
    EXPECT_THROW(fetch(fractions), CenterError);
    EXPECT_TRUE(service_.server->requests().empty());
}

// --- Local files -------------------------------------------------------------

class LocalFetch : public ::testing::Test {
protected:
    LocalFileSource source() const { return LocalFileSource({{"dist", dir_ / "dist"}, {"staged", dir_ / "staged"}}); }
    fs::path fetch(const Artifact& a, Fractions& fractions, std::stop_token stop = {}) const {
        return LocalFetcher(source()).fetch(productNamed("p", "1"), a, Format::vst3, cache_, fractions.callback(), stop);
    }

    TempDir dir_;
    DownloadCache cache_{dir_ / "cache"};
};

TEST_F(LocalFetch, CopiesInMebibyteChunksThenSeals) {
    const std::string data = bytesOf(2 * 1'048'576 + 524'288);
    writeFile(dir_ / "dist" / "Plug.zip", data);
    const Artifact a = artifactOf("Plug.zip", data, "dist");
    Fractions fractions;
    EXPECT_EQ(fetch(a, fractions), cache_.final(a));
    EXPECT_EQ(readFile(cache_.final(a)), data);
    const double size = static_cast<double>(data.size());
    EXPECT_EQ(fractions.values(), (std::vector<double>{1'048'576 / size, 2 * 1'048'576 / size, 1.0}));
    EXPECT_FALSE(fs::exists(cache_.part(a)));
    EXPECT_TRUE(fs::is_empty(cache_.folder / ".local"));
}

TEST_F(LocalFetch, ACachedCopyIsUsedWithoutTheSource) {
    const Artifact a = artifactOf("Plug.zip", "cached bytes", "dist");
    writeFile(cache_.final(a), "cached bytes");
    Fractions fractions;
    EXPECT_EQ(fetch(a, fractions), cache_.final(a));
    EXPECT_EQ(fractions.values(), std::vector<double>{1.0});
}

TEST_F(LocalFetch, AnEmptyFileIsCopiedWithoutProgressAndSealed) {
    writeFile(dir_ / "staged" / "Empty.zip", "");
    const Artifact a = artifactOf("Empty.zip", "", "staged");
    Fractions fractions;
    EXPECT_EQ(fs::file_size(fetch(a, fractions)), 0u);
    EXPECT_TRUE(fractions.values().empty());
}

TEST_F(LocalFetch, UnknownRootsMissingFilesAndEscapingNamesAreRefused) {
    Fractions fractions;
    EXPECT_EQ(messageOf([&] { fetch(artifactOf("Plug.zip", "x", "elsewhere"), fractions); }),
              "No download source called \u201Celsewhere\u201D.");
    EXPECT_EQ(messageOf([&] { fetch(artifactOf("Plug.zip", "x", "dist"), fractions); }),
              "Plug.zip is not on the download source yet.");

    writeFile(dir_ / "secret.zip", "outside the root");
    EXPECT_EQ(messageOf([&] { fetch(artifactOf("../secret.zip", "outside the root", "dist"), fractions); }),
              "The catalogue gives a file name that the Center cannot use, so nothing was downloaded. Check for "
              "updates, then try again.");
    EXPECT_FALSE(fs::exists(cache_.folder / ".local"));
}

TEST_F(LocalFetch, CancelKeepsThePartialCopyAndTheNextFetchReplacesIt) {
    const std::string data = bytesOf(3 * 1'048'576);
    writeFile(dir_ / "dist" / "Plug.zip", data);
    const Artifact a = artifactOf("Plug.zip", data, "dist");
    std::stop_source stop;
    EXPECT_THROW(LocalFetcher(source()).fetch(productNamed("p", "1"), a, Format::vst3, cache_,
                                              [&](double) { stop.request_stop(); }, stop.get_token()),
                 ql::Cancelled);
    // The partial copy stays, under a name of its own, until the next fetch clears it away.
    std::vector<fs::path> partial;
    for (const auto& e : fs::directory_iterator(cache_.folder / ".local")) partial.push_back(e.path());
    ASSERT_EQ(partial.size(), 1u);
    EXPECT_TRUE(partial[0].filename().string().starts_with("Plug.zip.")) << partial[0];
    EXPECT_EQ(fs::file_size(partial[0]), 1'048'576u);
    EXPECT_FALSE(fs::exists(cache_.part(a)));

    Fractions fractions;
    EXPECT_EQ(readFile(fetch(a, fractions)), data);
    EXPECT_TRUE(fs::is_empty(cache_.folder / ".local"));
}

TEST_F(LocalFetch, ASourceThatCannotBeReadIsReported) {
    fs::create_directories(dir_ / "dist" / "Plug.zip");
    // A fifo must not hang the install waiting for a writer.
    ASSERT_EQ(::mkfifo((dir_ / "dist" / "Pipe.zip").c_str(), 0600), 0);
    for (const char* name : {"Plug.zip", "Pipe.zip"}) {
        Fractions fractions;
        EXPECT_EQ(messageOf([&] { fetch(artifactOf(name, "x", "dist"), fractions); }),
                  std::string("Reading ") + name + " failed.");
        EXPECT_FALSE(fs::exists(cache_.part(artifactOf(name, "x", "dist"))));
    }
}

TEST_F(LocalFetch, AWrongLocalFileIsRefusedLikeADamagedDownload) {
    writeFile(dir_ / "dist" / "Plug.zip", "not what the catalogue says");
    Fractions fractions;
    EXPECT_TRUE(messageOf([&] { fetch(artifactOf("Plug.zip", "the real bytes", "dist"), fractions); })
                    .starts_with("The download of Plug.zip was damaged on the way"));
}

TEST(LocalFileSourceStandard, RootsComeFromTheEnvironmentOnEveryCall) {
    {
        ql::test::ScopedEnv dist("QL_CENTER_DIST", std::nullopt);
        ql::test::ScopedEnv staged("QL_CENTER_STAGED", std::nullopt);
        const auto standard = LocalFileSource::standard();
        EXPECT_EQ(standard.label(), "Local files: dist, staged");
        EXPECT_EQ(standard.roots.at("dist"), fs::path(std::getenv("HOME")) / "QuellonMac" / "dist");
        EXPECT_EQ(LocalFetcher().label(), "Local files: dist, staged");
    }
    ql::test::ScopedEnv dist("QL_CENTER_DIST", "/srv/dist");
    ql::test::ScopedEnv staged("QL_CENTER_STAGED", "/srv/staged");
    EXPECT_EQ(LocalFileSource::standard().roots.at("dist"), fs::path("/srv/dist"));
    EXPECT_EQ(LocalFileSource::standard().roots.at("staged"), fs::path("/srv/staged"));
    EXPECT_EQ(LocalFileSource({{"zeta", "/z"}, {"alpha", "/a"}}).label(), "Local files: alpha, zeta");
}

// --- Choosing the way --------------------------------------------------------

TEST(AnyFetcherChoice, CdnWithoutAServerIsOfflineEvenWhenCached) {
    TempDir dir;
    DownloadCache cache(dir / "cache");
    const Artifact a = artifactOf("Plug.zip", "bytes");
    writeFile(cache.final(a), "bytes");
    AnyFetcher fetcher(std::nullopt, LocalFetcher(LocalFileSource({{"dist", dir / "dist"}})));
    Fractions fractions;
    try {
        fetcher.fetch(productNamed("p", "1"), a, Format::au, cache, fractions.callback(), {});
        FAIL() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError::offline());
    }
    EXPECT_TRUE(fractions.values().empty());
    EXPECT_EQ(fetcher.label(), "Local files: dist");
    EXPECT_EQ(AnyFetcher().label(), LocalFetcher().label());
}

TEST(AnyFetcherChoice, RootsPickTheServiceOrTheLocalFolder) {
    TempDir dir;
    DownloadCache cache(dir / "cache");
    FakeService service;
    service.file = "from the service";
    const Artifact remote = artifactOf("Plug.zip", "from the service");
    writeFile(dir / "dist" / "Local.zip", "from the folder");
    const Artifact local = artifactOf("Local.zip", "from the folder", "dist");

    AnyFetcher fetcher(ServiceFetcher(clientFor(service.base(), dir.path())),
                       LocalFetcher(LocalFileSource({{"dist", dir / "dist"}})));
    EXPECT_EQ(fetcher.label(), "Quellon download service");
    Fractions fractions;
    EXPECT_EQ(readFile(fetcher.fetch(productNamed("p", "1"), remote, Format::au, cache, fractions.callback(), {})),
              "from the service");
    EXPECT_EQ(readFile(fetcher.fetch(productNamed("p", "1"), local, Format::au, cache, fractions.callback(), {})),
              "from the folder");
    EXPECT_EQ(service.server->count("/files/"), 1u);
}
