/*
 * Checks where CatalogueLoader takes its catalogue from (the network, the saved copy in the cache
 * folder or the copy shipped with the app) and what it writes back. In the LoaderTest fixture,
 * placeSaved() fills the cache, SetUp() writes the app's copy and serve() sets the local server's
 * answer. A loader from online() or offline() then runs load(), and the tests compare its
 * catalogue, origin and note, with the product id telling which source won. Files and replies must
 * be in place before load(), which reads them afresh. The closing tests cover the default folders
 * and BundledCatalogueSource without the fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "core/ApiClient.h"
#include "core/ApiError.h"
#include "core/BundledCatalogueSource.h"
#include "core/CatalogueLoader.h"
#include "core/CenterError.h"
#include "support/LocalServer.h"
#include "support/TestEnv.h"

using namespace ql;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using ql::test::LocalServer;
using ql::test::messageOf;
using ql::test::readFile;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

// A readable catalogue whose one product's id tells where it came from.
std::string catalogueText(const std::string& productId, int64_t schema = 1, bool withProduct = true) {
    Catalogue c;
    c.schema = schema;
    if (withProduct) {
        // The price keeps its default here. The negative-price case further down searches the
        // encoded text for a price of 0, so setting another price would break that search.
        Product p;
        p.id = productId;
        p.name = "Name";
        p.category = "Dynamics";
        p.kind = "flg";
        p.latest = "1.0.0";
        p.art = Product::ArtRef{};
        p.bundleId = "com.quellon." + productId;
        p.bundleName = productId;
        p.licence = "free";
        p.minMacOS = "12.0";
        p.formats = {Format::vst3};
        p.artifacts.emplace("vst3", Artifact{"cdn", productId + ".zip", "zip", std::string(64, 'a'), 10, std::nullopt,
                                             productId + ".vst3", std::nullopt});
        // With withProduct false the document stays well formed but lists no products, which is
        // one of the replies the loader must refuse.
        c.products.push_back(p);
    }
    // Indented, so that a re-encoded copy would show.
    return c.toJson().dump(2) + "\n";
}

// An empty list gives an empty string, so a failed expectation prints a mismatch instead of
// reading past the end of the vector.
std::string firstId(const Catalogue& c) { return c.products.empty() ? "" : c.products[0].id; }

// Drops the fraction of a second, so a time compared with this result must be a whole second or be
// floored first. If stat fails, the zeroed struct yields the epoch.
CatalogueLoader::Date mtimeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return CatalogueLoader::Date(std::chrono::seconds(st.st_mtim.tv_sec));
}

// Sets access and modification time to a whole second. With no nanoseconds to lose, mtimeOf()
// returns the file's exact time afterwards, which lets a test compare it for equality with the
// date in an origin.
void setOldMtime(const fs::path& p) {
    const timespec times[2] = {{978307200, 0}, {978307200, 0}};  // 2001-01-01
    ::utimensat(AT_FDCWD, p.c_str(), times, 0);
}

// Gives each test its own folder tree and server. The cache starts out empty, while the app's copy
// holds a product with the id "bundled".
class LoaderTest : public ::testing::Test {
protected:
    // Declared first because the initialisers of cache and bundledFile build their paths from it.
    TempDir dir;
    fs::path cache = dir / "cache";
    fs::path bundledFile = dir / "app/catalogue.json";
    LocalServer server;

    // Guards status, body, etag and seenIfNoneMatch, which the server's thread uses in the handler
    // while the test thread sets or reads them. The counter hits is atomic and can be read without
    // the lock.
    std::mutex m;
    int status = 200;
    std::string body;
    std::optional<std::string> etag;
    std::optional<std::string> seenIfNoneMatch;
    std::atomic<int> hits = 0;

    void SetUp() override {
        writeFile(bundledFile, catalogueText("bundled"));
        // The handler looks up the reply at request time, so serve() can change it after the
        // server has started, even between two loads in one test.
        server.http().Get("/api/catalogue", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m);
            ++hits;
            // Overwritten by every request, so it describes the latest one. An absent header
            // becomes nullopt, which keeps it apart from a header with an empty value.
            seenIfNoneMatch = req.has_header("If-None-Match")
                                  ? std::optional(req.get_header_value("If-None-Match"))
                                  : std::nullopt;
            res.status = status;
            if (etag) res.set_header("ETag", *etag);
            // A 304 has no body by definition; the client is expected to use the copy it already
            // holds.
            if (status != 304) res.set_content(body, "application/json");
        });
        server.start();
    }

    // Replaces the whole reply. Leaving out the tag clears one set by an earlier call, so the next
    // reply has no ETag header.
    void serve(int s, std::string b, std::optional<std::string> tag = std::nullopt) {
        std::lock_guard lock(m);
        status = s;
        body = std::move(b);
        etag = std::move(tag);
    }
    // Copies the value out under the lock, because the handler may be writing it on another
    // thread.
    std::optional<std::string> ifNoneMatch() {
        std::lock_guard lock(m);
        return seenIfNoneMatch;
    }

    // The session file lies in the test's own folder, so no session from the user's real folders
    // can affect the requests. The base may be empty, which stands for having no server
    // configured.
    std::shared_ptr<ApiClient> client(const std::string& base) {
        return std::make_shared<ApiClient>(base, "m", SessionStore(SecretFile(dir / "session.json")));
    }
    CatalogueLoader loader(std::shared_ptr<ApiClient> api) {
        return CatalogueLoader(std::move(api), cache, std::make_shared<BundledCatalogueSource>(bundledFile));
    }
    CatalogueLoader online() { return loader(client(server.base())); }
    // Points the client at a loopback port from unusedPort(), so the request fails on this machine
    // and needs no outside network.
    CatalogueLoader offline() {
        return loader(client("http://127.0.0.1:" + std::to_string(ql::test::unusedPort())));
    }
    // Writes the files directly, bypassing the loader. Without a tag argument an existing
    // catalogue.etag is left as it is, so a test that needs no tag must start without one.
    void placeSaved(const std::string& text, std::optional<std::string> tag = std::nullopt) {
        writeFile(cache / "catalogue.json", text);
        if (tag) writeFile(cache / "catalogue.etag", *tag);
    }
};

const std::string kMissing = "The catalogue is missing from the app. Reinstall the Quellon Center.";

}  // namespace

TEST_F(LoaderTest, WithoutAClientTheSavedCopyThenTheAppsCopy) {
    // A null client means there is no network step at all. The same loader object is used for all
    // three loads, which also shows that it looks at the disk again each time.
    const auto noClient = loader(nullptr);
    auto r = noClient.load();
    EXPECT_EQ(firstId(r.catalogue), "bundled");
    EXPECT_EQ(r.origin, CatalogueLoader::Origin::bundled());
    // No note is expected: without a client, nothing was tried that could fail.
    EXPECT_FALSE(r.note);

    // The saved copy wins even when the app's copy is newer.
    placeSaved(catalogueText("saved"));
    setOldMtime(cache / "catalogue.json");
    r = noClient.load();
    EXPECT_EQ(firstId(r.catalogue), "saved");
    EXPECT_EQ(r.origin, CatalogueLoader::Origin::saved(mtimeOf(cache / "catalogue.json")));
    EXPECT_FALSE(r.note);

    // With both copies gone, load() still returns instead of throwing: an empty catalogue with
    // schema 1, the bundled origin and a note that tells the user what to do.
    fs::remove(cache / "catalogue.json");
    fs::remove(bundledFile);
    r = noClient.load();
    EXPECT_TRUE(r.catalogue.products.empty());
    EXPECT_EQ(r.catalogue.schema, 1);
    EXPECT_EQ(r.origin, CatalogueLoader::Origin::bundled());
    EXPECT_EQ(r.note, kMissing);
}

TEST_F(LoaderTest, AnAcceptedReplyIsKeptAsItCameWithItsTag) {
    const std::string live = catalogueText("live");
    serve(200, live, "\"v1\"");
    // Taken at full clock resolution before the request. A live date cut down to whole seconds
    // could fall before it and fail the comparison below.
    const auto before = std::chrono::system_clock::now();
    const auto r = online().load();
    EXPECT_EQ(firstId(r.catalogue), "live");
    EXPECT_EQ(r.origin.kind, CatalogueLoader::Origin::Kind::live);
    EXPECT_GE(r.origin.date, before);
    EXPECT_EQ(r.origin.label(), "Live from Quellon");
    EXPECT_FALSE(r.note);
    EXPECT_EQ(readFile(cache / "catalogue.json"), live);
    EXPECT_EQ(readFile(cache / "catalogue.etag"), "\"v1\"");
    EXPECT_FALSE(ifNoneMatch());  // a first launch asks unconditionally
}

// Covers the 304 path: the saved body is shown, yet the origin counts as live because the server
// has just confirmed it.
TEST_F(LoaderTest, AnUnchangedCatalogueCostsOneConditionalRequest) {
    placeSaved(catalogueText("saved"), "\"v1\"");
    // The old date makes the later check meaningful; without it the file would already carry the
    // current time from being written.
    setOldMtime(cache / "catalogue.json");
    serve(304, "");
    const auto before = std::chrono::system_clock::now();
    const auto r = online().load();
    EXPECT_EQ(ifNoneMatch(), "\"v1\"");
    EXPECT_EQ(firstId(r.catalogue), "saved");
    EXPECT_EQ(r.origin.kind, CatalogueLoader::Origin::Kind::live);
    EXPECT_FALSE(r.note);
    // The copy's date moves forward.
    EXPECT_GE(mtimeOf(cache / "catalogue.json"), std::chrono::floor<std::chrono::seconds>(before));
    // The confirmation must not be followed by a second, unconditional download.
    EXPECT_EQ(hits, 1);
}

TEST_F(LoaderTest, NoConditionalRequestWithoutAUsableTagBesideAUsableCopy) {
    serve(304, "");
    placeSaved(catalogueText("saved"));
    online().load();
    EXPECT_FALSE(ifNoneMatch());

    // The tag is fine but the copy beside it cannot be decoded. Sending the tag could bring a 304,
    // and then there would be no readable body to show.
    placeSaved("{ not a catalogue", "\"v1\"");
    online().load();
    EXPECT_FALSE(ifNoneMatch());

    // A tag that would add header lines of its own is never sent.
    placeSaved(catalogueText("saved"), "\"v1\"\r\nX-Injected: 1");
    online().load();
    EXPECT_FALSE(ifNoneMatch());
}

// Each reply has status 200 and a new tag, but its body fails a check. Neither the saved file nor
// its tag may change, since a new tag beside the old body would make later conditional requests
// confirm the wrong text.
TEST_F(LoaderTest, RepliesThatAreNotAcceptedFallBackAndTouchNothing) {
    const std::string saved = catalogueText("saved");
    placeSaved(saved, "\"old\"");
    struct Case {
        std::string body;
        const char* what;
    };
    std::string negativePrice = catalogueText("live");
    // The pattern is 11 characters long and relies on the default price and on the spacing of
    // dump(2). If either changed, find() would return npos and replace() would throw
    // std::out_of_range.
    negativePrice.replace(negativePrice.find("\"price\": 0,"), 11, "\"price\": -5,");
    // The files are placed once, before the loop, so damage done by one case would also show in
    // the cases after it. The note contains 200 because the request itself succeeded.
    for (const Case& c : {Case{catalogueText("live", 2), "schema 2"}, Case{catalogueText("live", 1, false), "no products"},
                          Case{"{\"schema\": 1}", "not a catalogue"}, Case{"\xff\xfe", "not JSON"},
                          Case{negativePrice, "a negative price"}}) {
        serve(200, c.body, "\"new\"");
        const auto r = online().load();
        EXPECT_EQ(r.note, "The online catalogue could not be read (200).") << c.what;
        EXPECT_EQ(firstId(r.catalogue), "saved") << c.what;
        EXPECT_EQ(r.origin.kind, CatalogueLoader::Origin::Kind::saved) << c.what;
        EXPECT_EQ(readFile(cache / "catalogue.json"), saved) << c.what;
        EXPECT_EQ(readFile(cache / "catalogue.etag"), "\"old\"") << c.what;
    }
}

TEST_F(LoaderTest, ANewBodyWithoutATagRemovesTheOldTag) {
    placeSaved(catalogueText("saved"), "\"old\"");
    serve(200, catalogueText("live"));
    EXPECT_EQ(firstId(online().load().catalogue), "live");
    EXPECT_EQ(readFile(cache / "catalogue.json"), catalogueText("live"));
    // The old tag belonged to the old body; kept, it could make a stale copy pass for current.
    EXPECT_FALSE(fs::exists(cache / "catalogue.etag"));

    // A tag with a control character is no usable tag either.
    placeSaved(catalogueText("saved"), "\"old\"");
    const std::string live2 = catalogueText("live2");
    // This reply is written out byte by byte so that the tag can hold the control character 0x01.
    // The hex escape ends at the letter t, which is not a hex digit. Content-Length is computed
    // from the body, so the two cannot drift apart.
    ql::test::RawServer raw("HTTP/1.1 200 OK\r\nETag: \"bad\x01tag\"\r\nContent-Length: " +
                            std::to_string(live2.size()) + "\r\n\r\n" + live2);
    EXPECT_EQ(firstId(loader(client(raw.base())).load().catalogue), "live2");
    EXPECT_NE(raw.request().find("GET /api/catalogue "), std::string::npos);
    EXPECT_FALSE(fs::exists(cache / "catalogue.etag"));
}

TEST_F(LoaderTest, StatusesBecomeNotes) {
    placeSaved(catalogueText("saved"));
    struct Case {
        int status;
        std::string note;
    };
    // A 404 has a wording of its own; the others share one sentence with the code filled in. 206
    // shows that a status in the success range is not enough, and 401 gets no special treatment
    // here.
    for (const Case& c : {Case{404, "The online catalogue is not available yet."},
                          Case{503, "The online catalogue could not be read (503)."},
                          Case{401, "The online catalogue could not be read (401)."},
                          Case{206, "The online catalogue could not be read (206)."}}) {
        serve(c.status, "{}");
        const auto r = online().load();
        EXPECT_EQ(r.note, c.note);
        EXPECT_EQ(firstId(r.catalogue), "saved");
    }
}

TEST_F(LoaderTest, A304WithoutTheSavedCopyFallsBackToTheAppsCopy) {
    placeSaved(catalogueText("saved"), "\"v1\"");
    // Leaves a tag with no body beside it. The server then answers 304 whatever was asked, so the
    // loader is told to use a copy it does not have and must go on to the app's copy.
    fs::remove(cache / "catalogue.json");
    serve(304, "");
    const auto r = online().load();
    EXPECT_EQ(r.note, "The online catalogue could not be read (304).");
    EXPECT_EQ(firstId(r.catalogue), "bundled");
    EXPECT_EQ(r.origin, CatalogueLoader::Origin::bundled());
}

TEST_F(LoaderTest, OfflineAndClientFailures) {
    placeSaved(catalogueText("saved"));
    auto r = offline().load();
    EXPECT_EQ(r.note, "Quellon can't be reached right now.");
    EXPECT_EQ(r.origin.kind, CatalogueLoader::Origin::Kind::saved);
    EXPECT_TRUE(r.origin.label().starts_with("Saved copy from ")) << r.origin.label();
    // Something has to follow the prefix, but the wording of the date is left open.
    EXPECT_GT(r.origin.label().size(), std::string("Saved copy from ").size());

    // 9 << 20 is 9,437,184 bytes. Although the server sends 200, the note is the one for 413, so
    // the size is what gets reported and not the unreadable text.
    serve(200, std::string(9 << 20, ' '));
    r = online().load();
    EXPECT_EQ(r.note, ApiError::odd(413).message);
    EXPECT_EQ(firstId(r.catalogue), "saved");

    r = loader(client("")).load();
    EXPECT_EQ(r.note, "No Quellon server is set.");

    // Once no copy is left, the note about the missing catalogue takes the place of the one about
    // the unreachable server.
    fs::remove(cache / "catalogue.json");
    fs::remove(bundledFile);
    r = offline().load();
    EXPECT_TRUE(r.catalogue.products.empty());
    EXPECT_EQ(r.note, kMissing);
}

TEST_F(LoaderTest, AHandPlacedCopyIsNotCheckedForSchema) {
    placeSaved(catalogueText("hand", 2));
    // saved() is called directly, without load(). Schema 2 is refused in a reply from the server
    // but accepted from the disk, so the schema check belongs to the network path and not to
    // decoding.
    const auto saved = online().saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->first.schema, 2);
    const auto r = offline().load();
    EXPECT_EQ(firstId(r.catalogue), "hand");
}

TEST_F(LoaderTest, AnUnwritableCacheStillGivesTheLiveCatalogue) {
    // A regular file at the folder's path means that nothing can be created beneath it. Saving
    // fails, but the download is still good, so the result is live and has no note.
    writeFile(cache, "a file where the folder should be");
    serve(200, catalogueText("live"), "\"v1\"");
    const auto r = online().load();
    EXPECT_EQ(firstId(r.catalogue), "live");
    EXPECT_EQ(r.origin.kind, CatalogueLoader::Origin::Kind::live);
    EXPECT_FALSE(r.note);
}

TEST(CatalogueLoaderOriginTest, EqualityAndLabels) {
    const auto t = std::chrono::system_clock::now();
    using O = CatalogueLoader::Origin;
    EXPECT_EQ(O::live(t), O::live(t));
    // Two origins are equal when both kind and date agree: here the kind matches and the date is
    // one second off, and on the next line it is the other way round.
    EXPECT_NE(O::live(t), O::live(t + 1s));
    EXPECT_NE(O::live(t), O::saved(t));
    EXPECT_EQ(O::bundled(), O::bundled());
    EXPECT_EQ(O::bundled().label(), "Built-in list");
    EXPECT_EQ(O::live(t).label(), "Live from Quellon");
    EXPECT_TRUE(O::saved(t).label().starts_with("Saved copy from "));
}

TEST(CatalogueLoaderFoldersTest, CacheFolderFromTheEnvironment) {
    TempDir dir;
    {
        // The block ends this override before the second half sets HOME and the empty value.
        ScopedEnv cache("QL_CENTER_CACHE", (dir / "c").string());
        EXPECT_EQ(CatalogueLoader().cacheFolder, dir / "c");
        EXPECT_EQ(CatalogueLoader().savedURL(), dir / "c/catalogue.json");
        EXPECT_EQ(CatalogueLoader().etagURL(), dir / "c/catalogue.etag");
    }
    ScopedEnv home("HOME", dir.path().string());
    // An empty value counts as unset, so the folder is derived from HOME.
    ScopedEnv empty("QL_CENTER_CACHE", "");
    EXPECT_EQ(CatalogueLoader::defaultCacheFolder(), dir / "Library/Caches/com.quellon.center");
    EXPECT_FALSE(CatalogueLoader().api);
}

TEST(BundledCatalogueSourceTest, LocationAndFailures) {
    TempDir dir;
    EXPECT_EQ(BundledCatalogueSource().label(), "Bundled catalogue (mock)");
    {
        // Present but empty still names the file, which cannot be read.
        ScopedEnv env("QL_CENTER_CATALOGUE", "");
        // The optional holds an empty path, which differs from holding nothing. The first gives
        // the "could not read" message, with nothing between the space and the full stop; the
        // second, tested below, says the file is missing.
        const BundledCatalogueSource s;
        ASSERT_TRUE(s.url);
        EXPECT_EQ(*s.url, fs::path());
        EXPECT_EQ(messageOf([&] { s.load(); }), "Could not read the catalogue file .");
    }
    {
        writeFile(dir / "mine.json", catalogueText("mine"));
        ScopedEnv env("QL_CENTER_CATALOGUE", (dir / "mine.json").string());
        EXPECT_EQ(firstId(BundledCatalogueSource().load()), "mine");
    }
    try {
        BundledCatalogueSource(std::nullopt).load();
        FAIL() << "no error";
    } catch (const CenterError& e) {
        EXPECT_EQ(e.message, "The catalogue file is missing from the app.");
    }
    // This file can be read but lacks required keys, so the error is a decode error and not the
    // message about reading.
    writeFile(dir / "bad.json", R"({"schema": 1})");
    EXPECT_THROW(BundledCatalogueSource(dir / "bad.json").load(), CatalogueDecodeError);
    // A folder is not a file, and a fifo is not waited on: each is a sentence.
    EXPECT_EQ(messageOf([&] { BundledCatalogueSource(dir.path()).load(); }),
              "Could not read the catalogue file " + dir.path().string() + ".");
    // Nothing writes to the pipe, so an ordinary blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
    EXPECT_EQ(messageOf([&] { BundledCatalogueSource(dir / "pipe.json").load(); }),
              "Could not read the catalogue file " + (dir / "pipe.json").string() + ".");
}

TEST(BundledCatalogueSourceTest, AnUnchangedFileIsDecodedOnceAChangedOneAgain) {
    TempDir dir;
    const fs::path file = dir / "shipped.json";
    writeFile(file, catalogueText("aaaa"));
    // The counter is static and other tests in the same process also raise it, so the checks
    // compare differences from this starting value.
    const size_t before = BundledCatalogueSource::decodes();
    EXPECT_EQ(firstId(BundledCatalogueSource(file).load()), "aaaa");
    // A second source object for the same file needs no second decode, so the decoded result
    // outlives the object that produced it.
    EXPECT_EQ(firstId(BundledCatalogueSource(file).load()), "aaaa");
    EXPECT_EQ(BundledCatalogueSource::decodes() - before, 1u);
    // Rewritten in place with as many bytes, and replaced by another file.
    writeFile(file, catalogueText("bbbb"));
    EXPECT_EQ(firstId(BundledCatalogueSource(file).load()), "bbbb");
    // The rename puts a different file at the same path, so a remembered path alone would give the
    // old catalogue.
    writeFile(dir / "next.json", catalogueText("cccc"));
    fs::rename(dir / "next.json", file);
    EXPECT_EQ(firstId(BundledCatalogueSource(file).load()), "cccc");
    // Another file is another catalogue; the same bytes elsewhere are the same one.
    writeFile(dir / "other.json", catalogueText("dddd"));
    EXPECT_EQ(firstId(BundledCatalogueSource(dir / "other.json").load()), "dddd");
    writeFile(dir / "copy.json", catalogueText("dddd"));
    EXPECT_EQ(firstId(BundledCatalogueSource(dir / "copy.json").load()), "dddd");
    // Six loads and four decodes: one each for aaaa, bbbb, cccc and dddd. The repeated aaaa and
    // the copy of dddd under another name cost nothing.
    EXPECT_EQ(BundledCatalogueSource::decodes() - before, 4u);
}

TEST(BundledCatalogueSourceTest, TheAppsOwnCopyIsFoundBesideTheProgram) {
    ScopedEnv env("QL_CENTER_CATALOGUE", std::nullopt);
    const auto url = BundledCatalogueSource::defaultUrl();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->filename(), "catalogue.json");
    EXPECT_TRUE(fs::is_regular_file(*url));
    // canonical() resolves links on both sides, so a link to the source file passes while a
    // separate copy of it would not.
    EXPECT_EQ(fs::canonical(*url), fs::canonical(fs::path(QL_SOURCE_DIR) / "resources/catalogue.json"));
}
