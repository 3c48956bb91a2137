/*
 * Moves real files to the Trash through ql::Trash and reads back both halves of each entry: the
 * item in files and its .trashinfo in info. Setting XDG_DATA_HOME to a temporary folder keeps the
 * user's home trash out of it, except that an item on another file system goes to a trash on that
 * system, which the test cleans up. readInfo parses the info files independently of the code under
 * test. The later tests build on moving: replace swaps a new item in and trashes the old one, and
 * erase deletes an entry for good.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "platform/Sh.h"
#include "platform/Trash.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

// Turns %XX back into one byte: %20 is 32, a space, and %C3%AB gives the two bytes of ë. The i +=
// 2 skips the digits and the loop skips the percent sign. A percent sign without two characters
// after it is copied as it is; two that are no hex digits make stoi throw.
std::string percentDecoded(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct Info {
    std::string path;  // decoded
    std::string date;
};

// Reads a .trashinfo field by field, as the freedesktop Trash defines it.
Info readInfo(const fs::path& file) {
    std::string text = readFile(file);
    // Searching backwards from position 0 can match only at the start, so the header has to be the
    // very first line. EXPECT is used because gtest's ASSERT needs a function that returns void.
    EXPECT_EQ(text.rfind("[Trash Info]\n", 0), 0u) << text;
    Info info;
    // The line break in the search text ties the key to the start of a line, so Path= inside a
    // value can't match.
    size_t pathAt = text.find("\nPath=");
    size_t dateAt = text.find("\nDeletionDate=");
    EXPECT_NE(pathAt, std::string::npos);
    EXPECT_NE(dateAt, std::string::npos);
    // The search text is 6 characters long, line break included. With "[Trash Info]\nPath=/a\n" it
    // is found at 12, the value starts at 18 and the next line break is at 20, so the length is 20
    // - 12 - 6 = 2. The date below works the same way with 14.
    std::string raw = text.substr(pathAt + 6, text.find('\n', pathAt + 1) - pathAt - 6);
    // Spaces, control characters and bytes beyond ASCII must all be percent-encoded in the file.
    for (unsigned char c : raw) EXPECT_FALSE(c <= ' ' || c >= 0x7F) << "unescaped byte in Path: " << raw;
    info.path = percentDecoded(raw);
    info.date = text.substr(dateAt + 14, text.find('\n', dateAt + 1) - dateAt - 14);
    std::tm tm{};
    EXPECT_NE(strptime(info.date.c_str(), "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << info.date;
    // strptime accepts text after what it has parsed, so the length is checked too: 10 for the
    // date, 1 for the T and 8 for the time.
    EXPECT_EQ(info.date.size(), 19u);
    return info;
}

// dir must be declared before data, whose value is built from it. Nothing is created under data
// here, so the first move has to make the Trash folders itself.
struct TrashHome {
    TempDir dir;
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    fs::path trash() const { return dir / "data" / "Trash"; }
};

TEST(Trash, MovesItemsInWithTheirInfo) {
    TrashHome home;
    TempDir work;
    // The name holds a space, a percent sign, a # and a letter beyond ASCII, so reading it back
    // fails if the percent sign itself is not encoded.
    fs::path file = work / "Tëst 100% #1.vst3";
    writeFile(file / "Contents/Info.plist", "plist");
    fs::path link = work / "link";
    fs::create_symlink(file, link);

    // The link goes first, while its target still exists, to show that the link is moved and not
    // what it points to.
    fs::path went = ql::Trash::moveToTrash(link);
    EXPECT_EQ(went, home.trash() / "files" / "link");
    EXPECT_TRUE(fs::is_symlink(went));
    EXPECT_TRUE(fs::exists(file)) << "the link's target must stay";

    went = ql::Trash::moveToTrash(file);
    EXPECT_EQ(went, home.trash() / "files" / "Tëst 100% #1.vst3");
    EXPECT_EQ(readFile(went / "Contents/Info.plist"), "plist");
    EXPECT_FALSE(present(file));
    Info info = readInfo(home.trash() / "info" / "Tëst 100% #1.vst3.trashinfo");
    EXPECT_EQ(info.path, file.string());

    // The empty entry stands for the Trash folder itself. All three folders must be closed to
    // other users.
    for (const char* sub : {"", "files", "info"}) {
        struct stat st {};
        ASSERT_EQ(::lstat((home.trash() / sub).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
}

TEST(Trash, NameClashesGetTheirOwnNames) {
    TrashHome home;
    TempDir work;
    // A file in files/ without its info (left by a crash) is not overwritten either.
    writeFile(home.trash() / "files" / "b", "stale");
    std::vector<fs::path> went;
    for (const char* folder : {"one", "two", "three"}) {
        writeFile(work / folder / "a.txt", folder);
        went.push_back(ql::Trash::moveToTrash(work / folder / "a.txt"));
    }
    // The number goes after the whole name, extension included, and counting starts at 2 because
    // the first item keeps its plain name.
    EXPECT_EQ(went, (std::vector<fs::path>{home.trash() / "files/a.txt", home.trash() / "files/a.txt.2",
                                           home.trash() / "files/a.txt.3"}));
    EXPECT_EQ(readFile(went[2]), "three");
    // The info file is named after the item's new name in the Trash, while its Path keeps the
    // original place.
    EXPECT_EQ(readInfo(home.trash() / "info/a.txt.2.trashinfo").path, (work / "two/a.txt").string());

    writeFile(work / "b", "mine");
    // A name must be free in files as well as in info. An info file for plain b would also
    // describe the stale file wrongly, so none may be left behind.
    EXPECT_EQ(ql::Trash::moveToTrash(work / "b"), home.trash() / "files/b.2");
    EXPECT_EQ(readFile(home.trash() / "files/b"), "stale");
    EXPECT_FALSE(present(home.trash() / "info/b.trashinfo"));
}

TEST(Trash, SharesTheTrashWithGio) {
    if (!present("/usr/bin/gio")) GTEST_SKIP() << "no gio";
    TrashHome home;
    TempDir work;
    writeFile(work / "first/same.txt", "gio's");
    writeFile(work / "second/same.txt", "ours");
    // gio inherits XDG_DATA_HOME from this process, so both programs use the same Trash.
    auto r = ql::Shell::run("/usr/bin/gio", {"trash", (work / "first/same.txt").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(present(home.trash() / "info/same.txt.trashinfo"));
    EXPECT_EQ(ql::Trash::moveToTrash(work / "second/same.txt"), home.trash() / "files/same.txt.2");
    EXPECT_EQ(readFile(home.trash() / "files/same.txt"), "gio's");
    // Reading gio's own file also checks readInfo against an independent writer of the format.
    EXPECT_EQ(readInfo(home.trash() / "info/same.txt.trashinfo").path, (work / "first/same.txt").string());
}

TEST(Trash, MissingItemThrowsAndLeavesNoInfo) {
    TrashHome home;
    TempDir work;
    EXPECT_THROW(ql::Trash::moveToTrash(work / "nothing"), fs::filesystem_error);
    // Either outcome is fine: the info folder was not made at all, or it holds nothing, since an
    // entry without its item would show up as a broken one.
    EXPECT_TRUE(!present(home.trash() / "info") || fs::is_empty(home.trash() / "info"));
}

// An item on another file system than the home trash goes to that file
// system's own $topdir/.Trash-$uid.
TEST(Trash, ItemOnAnotherFileSystemGoesToItsTopDirectoryTrash) {
    TrashHome home;
    struct stat a {}, b {};
    // The test needs two different devices, so it is skipped when /dev/shm is missing, read-only
    // or on the same file system as the temporary folder.
    if (::stat("/dev/shm", &b) != 0 || ::stat(home.dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    const fs::path topTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    // This trash may already belong to the user, so its earlier presence decides whether the
    // cleanup may remove the whole folder.
    const bool hadTrash = present(topTrash);
    // mkdtemp writes the final name into its argument, so this has to be an array that can be
    // changed.
    char tmpl[] = "/dev/shm/qltest-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path work = tmpl;
    writeFile(work / "far.txt", "far");

    fs::path went = ql::Trash::moveToTrash(work / "far.txt");
    // Only the folder is compared, because a far.txt already in this trash would give the item a
    // numbered name. The info file is therefore found through the returned name.
    EXPECT_EQ(went.parent_path(), topTrash / "files");
    EXPECT_EQ(readFile(went), "far");
    EXPECT_FALSE(present(work / "far.txt"));
    fs::path infoFile = topTrash / "info" / (went.filename().string() + ".trashinfo");
    // For example qltest-AbC123/far.txt, without /dev/shm, so the entry still holds if the file
    // system is mounted elsewhere.
    EXPECT_EQ(readInfo(infoFile).path, work.filename().string() + "/far.txt") << "relative to the top folder";
    struct stat st {};
    ASSERT_EQ(::lstat(topTrash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(present(home.trash() / "files/far.txt"));

    std::error_code ec;
    fs::remove(went, ec);
    fs::remove(infoFile, ec);
    fs::remove_all(work, ec);
    if (!hadTrash) fs::remove_all(topTrash, ec);
}

}  // namespace

namespace {

// Replacing puts the new item in place and the old one in the Trash, recorded
// as having been at the place; a failure leaves both where they were.
TEST(Trash, ReplaceSwapsInTheNewItemAndTrashesTheOldUnderItsOwnName) {
    // The old item must be recorded under Tess.vst3, where it lay, with no trace of the temporary
    // name of the new one. The new item is moved, so that temporary name is gone afterwards.
    TrashHome home;
    TempDir work;
    writeFile(work / "Tess.vst3/old", "old");
    writeFile(work / "Tess.vst3.qlcenter-new/new", "new");
    const fs::path went = ql::Trash::replace(work / "Tess.vst3", work / "Tess.vst3.qlcenter-new");
    EXPECT_EQ(went, home.trash() / "files/Tess.vst3");
    EXPECT_EQ(readFile(went / "old"), "old");
    EXPECT_EQ(readFile(work / "Tess.vst3/new"), "new");
    EXPECT_FALSE(present(work / "Tess.vst3.qlcenter-new"));
    EXPECT_EQ(readInfo(home.trash() / "info/Tess.vst3.trashinfo").path, (work / "Tess.vst3").string());

    // Nothing to put in place: the old item stays, and nothing reaches the Trash.
    EXPECT_THROW(ql::Trash::replace(work / "Tess.vst3", work / "missing"), fs::filesystem_error);
    EXPECT_EQ(readFile(work / "Tess.vst3/new"), "new");
    // The first replace already took the plain name, so a second trashed item would have appeared
    // with .2.
    EXPECT_FALSE(present(home.trash() / "files/Tess.vst3.2"));
}

// Deleting from the Trash takes the item's .trashinfo with it.
TEST(Trash, EraseDeletesTheItemAndItsInfo) {
    TrashHome home;
    TempDir work;
    writeFile(work / "gone/inside", "x");
    const fs::path went = ql::Trash::moveToTrash(work / "gone");
    // Makes sure that the info file was there, so that its absence after erase means something.
    ASSERT_TRUE(present(home.trash() / "info/gone.trashinfo"));
    ql::Trash::erase(went);
    EXPECT_FALSE(present(went));
    EXPECT_FALSE(present(home.trash() / "info/gone.trashinfo"));
    // Only what lies in a trash's files folder.
    writeFile(work / "kept", "x");
    // erase deletes for good, so a path outside a trash must be refused with the file left
    // untouched.
    EXPECT_THROW(ql::Trash::erase(work / "kept"), fs::filesystem_error);
    EXPECT_TRUE(present(work / "kept"));
}

}  // namespace
