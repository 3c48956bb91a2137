/*
 * Checks the throwaway home folder that the test program runs in. The first test looks at the
 * environment the process already has; the second builds a nested PrivateHome and watches HOME
 * change, then return when the object goes out of scope. Both read the variables through one small
 * helper.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "PrivateHome.h"
#include "core/SecretFile.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;

namespace {

// getenv gives null for an unset variable, and building a string from null is undefined, so unset
// reads as empty. An empty value then fails the prefix checks below.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

// The program's own main() made the home, whoever started the program:
// ctest's environment alone (build/test-home) does not pass.
TEST(PrivateHome, TheProgramRunsInAHomeOfItsOwn) {
    const fs::path home = env("HOME");
    EXPECT_NE(home.string().find("qltest-home-"), std::string::npos) << home;
    // The folders need not lie inside HOME itself: sharing its parent folder is enough.
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "QL_CENTER_DIR",
                             "QL_CENTER_CACHE"}) {
        const fs::path p = env(name);
        EXPECT_TRUE(p.string().starts_with(home.parent_path().string())) << name << " = " << p;
    }
    EXPECT_EQ(ql::UserFolders::home(), home);
    EXPECT_TRUE(fs::is_directory(home / ".local/share")) << "the Trash's parent exists, as in a real home";
}

TEST(PrivateHome, PointsEverythingAtANewFolderAndRemovesIt) {
    fs::path root;
    const std::string before = env("HOME");
    {
        const ql::test::PrivateHome inner;
        root = inner.path();
        EXPECT_NE(env("HOME"), before);
        EXPECT_TRUE(env("HOME").starts_with(root.string()));
        EXPECT_TRUE(env("XDG_DATA_HOME").starts_with(root.string()));
        // The mask keeps the permission bits alone; owner_all means 0700.
        EXPECT_EQ(fs::status(root / "runtime").permissions() & fs::perms::all, fs::perms::owner_all);
        // What a test leaves behind, even a folder its owner may not enter.
        fs::create_directories(root / "home/.local/share/Trash/files/M-Strip.vst3");
        fs::permissions(root / "home/.local/share/Trash/files", fs::perms::none);
    }
    // Removal has to get past the folder with no permissions, which even its owner (unless root)
    // cannot list until they are restored.
    EXPECT_FALSE(fs::exists(root));
    EXPECT_EQ(env("HOME"), before);
}
