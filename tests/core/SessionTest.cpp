/*
 * Checks how a session is saved to, loaded from and cleared in a JSON file that its owner alone
 * may read. SessionStore turns a Session into a map of strings and SecretFile puts that map on
 * disk; the tests look at both ends, the file's bytes and mode as well as the loaded value. The
 * fixture points QL_CENTER_DIR at a fresh folder, so default-built stores all meet at the same
 * path. Failed saves must throw and keep the old file, while damaged files must load without an
 * error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/CenterError.h"
#include "core/SecretFile.h"
#include "core/Session.h"
#include "core/SessionStore.h"
#include "support/TestEnv.h"
#include "support/Unprivileged.h"

using namespace ql;
namespace fs = std::filesystem;
using ql::test::readFile;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

// Gives the permission bits, or -1 when stat fails, which equals no real mode. stat follows links,
// so for a link this is the target's mode.
int modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// Lists hidden names too, so a temporary file left by a save would show up. The order is whatever
// the file system gives, which is enough for folders with one entry.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
    return out;
}

// The fraction in expires is there on purpose: it shows that saving drops it.
Session sample() {
    Session s;
    s.access = "access-1";
    s.refresh = "refresh-1";
    s.expires = 1700000000.9;
    s.accountId = "acc-7";
    s.name = "Ada";
    s.email = "ada@example.com";
    return s;
}

// Member order matters: center is initialised from dir, so dir must be declared first, and it is
// then destroyed last. The nested folders a/b/center do not exist yet, which lets the first save
// show that it creates them.
class SessionTest : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv center{"QL_CENTER_DIR", (dir / "a/b/center").string()};
    fs::path file() const { return dir / "a/b/center/session.json"; }
};

}  // namespace

TEST_F(SessionTest, DefaultsAreTheSignedOutSessionInTheCenterFolder) {
    EXPECT_EQ(SecretFile().url, file());
    EXPECT_EQ(SessionStore().file.url, file());
    const Session none;
    EXPECT_FALSE(none.signedIn());
    EXPECT_EQ(none.expires, 0);
    // The refresh token alone decides signedIn: an access token that expires far in the future
    // does not count without one.
    Session accessOnly;
    accessOnly.access = "valid-access";
    accessOnly.expires = 4e9;
    EXPECT_FALSE(accessOnly.signedIn());
    Session refreshOnly;
    refreshOnly.refresh = "r";
    EXPECT_TRUE(refreshOnly.signedIn());
    // No file has been written yet, so loading a missing file gives the empty session and no
    // error.
    EXPECT_EQ(SessionStore().load(), Session());
}

TEST_F(SessionTest, SaveWritesCompactSortedStringsAndLoadReadsThemBack) {
    const SessionStore store;
    store.save(sample());
    EXPECT_EQ(readFile(file()),
              R"({"access_token":"access-1","account_id":"acc-7","email":"ada@example.com",)"
              R"("expires_at":"1700000000","name":"Ada","refresh_token":"refresh-1"})");
    // Saving cuts 1700000000.9 to whole seconds, so the loaded session equals the sample only
    // after the same cut.
    Session expected = sample();
    expected.expires = 1700000000;
    EXPECT_EQ(store.load(), expected);
}

TEST_F(SessionTest, FirstSaveMakesPrivateFoldersAndAPrivateFileWithNothingLeftBeside) {
    // Even a permissive umask gives no one else access.
    const mode_t old = ::umask(0);
    SessionStore().save(sample());
    ::umask(old);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(SecretFile().mode(), 0600);
    EXPECT_EQ(modeOf(dir / "a"), 0700);
    EXPECT_EQ(modeOf(dir / "a/b"), 0700);
    EXPECT_EQ(modeOf(dir / "a/b/center"), 0700);
    // One name in the folder proves that no temporary file stays behind.
    EXPECT_EQ(namesIn(dir / "a/b/center"), std::vector<std::string>{"session.json"});

    // A folder that exists keeps its own permissions; a replaced file is 0600 again.
    ::chmod((dir / "a/b/center").c_str(), 0755);
    ::chmod(file().c_str(), 0644);
    SessionStore().save(sample());
    EXPECT_EQ(modeOf(dir / "a/b/center"), 0755);
    EXPECT_EQ(modeOf(file()), 0600);
    EXPECT_EQ(namesIn(dir / "a/b/center"), std::vector<std::string>{"session.json"});
}

// Writing through the link would change a file outside the Center's folder. The save has to put a
// new regular file at the link's own path.
TEST_F(SessionTest, SaveReplacesASymlinkInsteadOfWritingThroughIt) {
    writeFile(dir / "elsewhere.txt", "keep me");
    fs::create_directories(dir / "a/b/center");
    fs::create_symlink(dir / "elsewhere.txt", file());
    SessionStore().save(sample());
    EXPECT_EQ(readFile(dir / "elsewhere.txt"), "keep me");
    EXPECT_FALSE(fs::is_symlink(file()));
    EXPECT_EQ(SessionStore().load().refresh, "refresh-1");
}

TEST_F(SessionTest, FailedWritesSaySoAndLeaveTheOldFile) {
    SessionStore().save(sample());
    const std::string before = readFile(file());

    // Text that cannot be JSON.
    Session bad = sample();
    // The bytes FF and FE cannot occur in UTF-8, so the name cannot be written as JSON text.
    bad.name = "\xff\xfe";
    try {
        SessionStore().save(bad);
        FAIL() << "no error";
    } catch (const CenterError& e) {
        EXPECT_EQ(e.message, "Could not write " + file().string() + ".");
    }
    EXPECT_EQ(readFile(file()), before);

    // A folder that cannot be written to (root writes anywhere: this runs as a user).
    ql::test::asUnprivileged([] {
        TempDir own;
        // The unprivileged part uses a folder of its own and an explicit path, not the fixture's
        // folder.
        const SessionStore store(SecretFile(own / "center/session.json"));
        store.save(sample());
        const std::string was = readFile(store.file.url);
        ::chmod((own / "center").c_str(), 0500);
        // Mode 0500 takes away the right to create or rename entries in the folder. The session
        // file itself stays writable, so a save that wrote it in place would not throw here.
        EXPECT_THROW(store.save(sample()), CenterError);
        ::chmod((own / "center").c_str(), 0700);
        EXPECT_EQ(readFile(store.file.url), was);
    });

    // A file where the folder should be.
    writeFile(dir / "blocked", "x");
    const SecretFile blocked(dir / "blocked/session.json");
    // The parent path is a regular file, so the folder cannot be created.
    EXPECT_THROW(blocked.write({{"a", "b"}}), CenterError);
    EXPECT_EQ(namesIn(dir / "a/b/center"), std::vector<std::string>{"session.json"});
}

TEST_F(SessionTest, DamagedFilesLoadAsFarAsTheyGo) {
    struct Case {
        std::string text;
        double expires;
        bool signedIn;
    };
    // The expiry must be a number from first to last character, with one leading plus allowed:
    // "+12.5" gives 12.5, but " 5", "5 " and "+-5" give 0. A bad expiry leaves the refresh token
    // in force, so the session still counts as signed in.
    const std::vector<Case> cases = {
        {R"({"refresh_token":"r","expires_at":"1700000000"})", 1700000000, true},
        {R"({"refresh_token":"r","expires_at":"+12.5"})", 12.5, true},
        {R"({"refresh_token":"r","expires_at":" 5"})", 0, true},
        {R"({"refresh_token":"r","expires_at":"5 "})", 0, true},
        {R"({"refresh_token":"r","expires_at":"soon"})", 0, true},
        {R"({"refresh_token":"r","expires_at":"+-5"})", 0, true},
        {R"({"refresh_token":"r","expires_at":""})", 0, true},
        {R"({"refresh_token":"r"})", 0, true},
        // One value that is not a string voids the whole file.
        {R"({"refresh_token":"r","expires_at":1700000000})", 0, false},
        {R"(["refresh_token"])", 0, false},
        {"not json", 0, false},
        {"", 0, false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same file, and the store is built anew, so nothing carries over
        // from the case before.
        writeFile(file(), c.text);
        const Session s = SessionStore().load();
        EXPECT_EQ(s.expires, c.expires) << c.text;
        EXPECT_EQ(s.signedIn(), c.signedIn) << c.text;
        EXPECT_EQ(s.access, "") << c.text;
    }
}

// Converting a double outside the integer's range is undefined in C++, so such values must be held
// first. 1e300 becomes the largest 64-bit integer, -5 and NaN become 0, and 0.5 is cut to 0.
TEST_F(SessionTest, ExpiryThatCannotBeDigitsIsHeldInRange) {
    for (const auto& [expires, written] : std::vector<std::pair<double, std::string>>{
             {1e300, "9223372036854775807"}, {-5, "0"}, {0.5, "0"}, {std::nan(""), "0"}}) {
        Session s = sample();
        s.expires = expires;
        SessionStore().save(s);
        // Reading through SecretFile shows the stored text itself, before it is parsed back into a
        // number.
        EXPECT_EQ(SecretFile().read().at("expires_at"), written);
    }
}

TEST_F(SessionTest, ClearNeverFails) {
    SessionStore().save(sample());
    SessionStore().clear();
    EXPECT_FALSE(fs::exists(file()));
    // The second clear meets a file that is already gone and must be as quiet as the first.
    SessionStore().clear();
    EXPECT_EQ(SecretFile().mode(), std::nullopt);
    EXPECT_EQ(SessionStore().load(), Session());
}
