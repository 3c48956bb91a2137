/*
 * Checks how ReceiptStore keeps install receipts in a JSON file, using real files in temporary
 * folders. Data goes in through record, save, forget or hand-written text, and comes back through
 * all and receipt, or as raw text where the layout matters. Receipts are looked up by product and
 * scope together. Tests rewrite the file behind the store's back and expect the next read to see
 * it, so a store must not keep an old copy in memory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "EndsWithin.h"
#include "TestEnv.h"
#include "engine/ReceiptStore.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ql::Format;
using ql::Receipt;
using ql::ReceiptStore;
using Scope = ql::InstalledBundle::Scope;

namespace {

Receipt::File file(const std::string& path, Format f, const std::string& version = "1.0") {
    return Receipt::File{path, f, "com.quellon.t", version};
}

}  // namespace

TEST(ReceiptStore, NoFileYet) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "sub/deeper/receipts.json");
    EXPECT_TRUE(store.all().empty());
    EXPECT_FALSE(store.receipt("t", Scope::user));
    // Forgetting in a store without a file must not create one; the first record does that, with
    // the missing folders above it.
    store.forget("t", Scope::user, {"/x"});
    EXPECT_FALSE(fs::exists(store.url));

    store.record("t", Scope::user, "1.0", {file("/p/T.vst3", Format::vst3)}, "T.zip", "abc");
    struct stat st{};
    ASSERT_EQ(::stat((dir / "sub/deeper").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(store.all().size(), 1u);
}

TEST(ReceiptStore, RecordReplacesSameFormatKeepsOthersAndMovesToTheEnd) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "receipts.json");
    store.record("t", Scope::user, "1.0", {file("/p/T.vst3", Format::vst3), file("/p/T.component", Format::au)},
                 "T-1.zip", "old");
    store.record("t", Scope::system, "1.0", {file("/Library/T.vst3", Format::vst3)}, "T-1.zip", "old");
    // Names just the VST3 file, so the user receipt keeps its au entry at 1.0 and swaps the other
    // for 2.0. Kept files come first, giving au, vst3, and the rewritten receipt moves behind the
    // system one, from index 0 to 1.
    store.record("t", Scope::user, "2.0", {file("/p/T.vst3", Format::vst3, "2.0")}, "T-2.zip", "new");

    const auto all = store.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].scope, Scope::system);
    EXPECT_EQ(all[0].files.size(), 1u);
    const Receipt& r = all[1];
    EXPECT_EQ(r.scope, Scope::user);
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files[0].format, Format::au);
    EXPECT_EQ(r.files[1].version, "2.0");
    EXPECT_EQ(r.version, "2.0");
    EXPECT_EQ(r.source, "T-2.zip");
    EXPECT_EQ(r.sha256, "new");
    // The file holds whole seconds, so the time read back can be up to a second older than the
    // call.
    EXPECT_LE(std::chrono::system_clock::now() - r.installed, std::chrono::seconds(5));
}

TEST(ReceiptStore, FileFormatIsSortedPrettyAndStrict) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "receipts.json");
    store.record("t", Scope::user, "1.0", {file("/p/T.vst3", Format::vst3)}, "T.zip", "abc");
    const std::string text = ql::test::readFile(store.url);
    // Key order is checked on the raw text, because json sorts object keys itself and would hide
    // the order in the file.
    EXPECT_LT(text.find("\"files\""), text.find("\"installed\""));
    EXPECT_LT(text.find("\"sha256\""), text.find("\"source\""));
    EXPECT_LT(text.find("\"bundleId\""), text.find("\"path\""));
    EXPECT_NE(text.find("\n    \"installed\": \""), std::string::npos);
    const json doc = json::parse(text);
    const std::string date = doc[0]["installed"];
    // A date such as 2025-01-31T09:15:00Z has 20 characters; a fraction would make it longer.
    EXPECT_EQ(date.size(), 20u);
    EXPECT_EQ(date.back(), 'Z');

    struct Row {
        const char* what;
        std::function<void(json&)> edit;
        bool readable;
    } rows[] = {
        {"extra key", [](json& r) { r["extra"] = 1; }, true},
        {"fractional seconds", [](json& r) { r["installed"] = "2025-01-31T09:15:00.5Z"; }, false},
        {"file without version", [](json& r) { r["files"][0].erase("version"); }, false},
        {"bad scope", [](json& r) { r["scope"] = "everyone"; }, false},
        {"bad format", [](json& r) { r["files"][0]["format"] = "aax"; }, false},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so one edit can't carry over into the next. With a single
        // receipt in the file, a size of 0 means it was refused.
        json d = doc;
        row.edit(d[0]);
        ql::test::writeFile(store.url, d.dump());
        EXPECT_EQ(store.all().size(), row.readable ? 1u : 0u) << row.what;
    }
}

TEST(ReceiptStore, DuplicateReceiptsUseTheFirstAndLeaveOne) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "receipts.json");
    const Receipt first{"t", Scope::user, "1", {file("/a", Format::au)}, "s", "h", {}};
    const Receipt second{"t", Scope::user, "1", {file("/b", Format::app)}, "s", "h", {}};
    // save writes the list as given, which is how two receipts for one product and scope get into
    // the file.
    store.save({first, second});
    store.forget("t", Scope::user, {"/b"});  // only the first is looked at
    EXPECT_EQ(store.all().size(), 2u);
    // Merges with the first receipt only: /a is carried over, /c is added, and the second receipt
    // goes together with /b. Had both been merged, /b would remain too, as its format differs from
    // the new file's.
    store.record("t", Scope::user, "2", {file("/c", Format::vst3)}, "s2", "h2");
    const auto all = store.all();
    ASSERT_EQ(all.size(), 1u);
    ASSERT_EQ(all[0].files.size(), 2u);
    EXPECT_EQ(all[0].files[0].path, "/a");
    EXPECT_EQ(all[0].files[1].path, "/c");
}

TEST(ReceiptStore, ForgetRemovesFilesThenTheReceipt) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "receipts.json");
    store.record("t", Scope::user, "1", {file("/a", Format::au), file("/b", Format::vst3)}, "s", "h");
    const std::string before = ql::test::readFile(store.url);
    store.forget("t", Scope::user, {"/nothing"});
    EXPECT_EQ(ql::test::readFile(store.url), before);
    store.forget("t", Scope::user, {"/a"});
    ASSERT_EQ(store.receipt("t", Scope::user)->files.size(), 1u);
    // Removing the last file removes the receipt, yet the JSON file stays, holding an empty array.
    store.forget("t", Scope::user, {"/b"});
    EXPECT_FALSE(store.receipt("t", Scope::user));
    EXPECT_EQ(json::parse(ql::test::readFile(store.url)), json::array());
}

TEST(ReceiptStore, UnreadableFileIsKeptAsideBeforeRecording) {
    ql::test::TempDir dir;
    const ReceiptStore store(dir / "receipts.json");
    ql::test::writeFile(store.url, "[{\"product\": \"other\", broken");
    // The damaged text may hold other products' receipts, so recording must move it away rather
    // than overwrite it.
    store.record("t", Scope::user, "1", {file("/a", Format::au)}, "s", "h");
    EXPECT_EQ(store.all().size(), 1u);
    int asides = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().starts_with("receipts.json.unreadable-")) {
            ++asides;
            EXPECT_EQ(ql::test::readFile(e.path()), "[{\"product\": \"other\", broken");
        }
    EXPECT_EQ(asides, 1);
}

// A fifo or a link planted at the receipts file is no receipts file: it reads
// as unreadable at once, and recording puts it aside like any damaged file.
TEST(ReceiptStore, AFifoOrALinkInItsPlaceIsUnreadableAndHangsNothing) {
    using namespace std::chrono_literals;
    // Opening a fifo for reading normally blocks until a writer appears, so a plain open would
    // hang; the time limit turns that into a failure.
    ql::test::endsWithin(10s, [] {
        ql::test::TempDir dir;
        const ReceiptStore store(dir / "receipts.json");
        ASSERT_EQ(::mkfifo(store.url.c_str(), 0600), 0);
        EXPECT_TRUE(store.all().empty());
        store.record("t", Scope::user, "1.0", {file("/p/T.vst3", Format::vst3)}, "T.zip", "abc");
        EXPECT_EQ(store.all().size(), 1u);
        size_t asideFifos = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            asideFifos += e.path().filename().string().starts_with("receipts.json.unreadable-") && e.is_fifo();
        EXPECT_EQ(asideFifos, 1u);

        const ReceiptStore elsewhere(dir / "elsewhere.json");
        elsewhere.record("other", Scope::user, "2.0", {file("/p/O.vst3", Format::vst3)}, "O.zip", "def");
        // create_symlink fails if the path exists, so the file goes first. The target holds a
        // valid receipt, so an empty result means the link was not followed.
        fs::remove(store.url);
        fs::create_symlink(elsewhere.url, store.url);
        EXPECT_TRUE(store.all().empty());
    });
}
