/*
 * Unpacks archives into temporary folders and checks both what is refused and what ends up on
 * disk. The hostile table is run once as zip and once as gzip-compressed cpio, with entries
 * written by a Python script so that they can hold what ordinary archivers avoid. Further tests
 * cover modes and links, zips made by the zip program, damaged input and the ditto tool's exit
 * status and messages. The last test asks LinkGuard directly about link targets that pass through
 * places the system will not let it inspect.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "core/CenterError.h"
#include "platform/LinkGuard.h"
#include "platform/SafeExtract.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;
using ql::SafeExtract::Kind;
using namespace ql::test;

namespace {

// Writes an archive from a list of entries with the independent Python writer.
fs::path makeArchive(const fs::path& out, const std::string& kind, const nlohmann::json& entries) {
    // The entries travel as one JSON argument. Their order matters, since several cases need a
    // link to be in place before the entry that uses it.
    auto r = ql::Shell::run("/usr/bin/env", {"python3", "-I", QL_SOURCE_DIR "/tests/platform/make_archive.py", kind,
                                             out.string(), entries.dump()});
    EXPECT_EQ(r.status, 0) << r.out;
    return out;
}

// One row of the table. The reason must occur somewhere in the exception's text, so a refusal on
// other grounds still fails the test. plainFileWillDo only permits unpacking to succeed; the
// checks of the disk afterwards apply all the same.
struct Hostile {
    const char* what;
    nlohmann::json entries;
    const char* reason;  // a piece of the refusal
    // libarchive's zip reader turns a fifo into an empty plain file, which is as safe.
    bool plainFileWillDo = false;
};

// Each hostile archive, in zip and in gzip-compressed cpio, must be refused
// and leave nothing outside the target folder and no link behind.
std::vector<Hostile> hostileCases() {
    using J = nlohmann::json;
    // Targets and names count from dest: in "a/b/../../../outside/evil" two steps up undo a/b and
    // the third leaves dest, so the file would land in outside beside it. In the chain, a/l read
    // alone is a/s/../.., which is dest itself. Once a/s points to dest, the same text climbs two
    // folders above it, so checking each link only when it arrives is not enough.
    return {
        {"dot-dot path", J::array({{{"name", "ok.txt"}, {"type", "file"}, {"data", "x"}},
                                   {{"name", "../outside/evil"}, {"type", "file"}, {"data", "pwned"}}}),
         "\"..\""},
        {"nested dot-dot", J::array({{{"name", "a/b/../../../outside/evil"}, {"type", "file"}, {"data", "pwned"}}}),
         "\"..\""},
        {"absolute path", J::array({{{"name", "/tmp/ql-absolute-evil"}, {"type", "file"}, {"data", "pwned"}}}),
         "absolute"},
        {"link out", J::array({{{"name", "l"}, {"type", "link"}, {"target", "../outside"}}}), "link leading out"},
        {"absolute link", J::array({{{"name", "l"}, {"type", "link"}, {"target", "/etc"}}}), "link leading out"},
        {"write through an outside link",
         J::array({{{"name", "l"}, {"type", "link"}, {"target", "../outside"}},
                   {{"name", "l/evil"}, {"type", "file"}, {"data", "pwned"}}}),
         "link leading out"},
        {"write through an inside link",
         J::array({{{"name", "d/"}, {"type", "dir"}},
                   {{"name", "l"}, {"type", "link"}, {"target", "d"}},
                   {{"name", "l/evil"}, {"type", "file"}, {"data", "x"}}}),
         "through a link"},
        // A folder already written through, then turned into a link.
        {"folder replaced by a link",
         J::array({{{"name", "d/"}, {"type", "dir"}},
                   {{"name", "d/s/"}, {"type", "dir"}},
                   {{"name", "d/s/ok"}, {"type", "file"}, {"data", "x"}},
                   {{"name", "d/t/"}, {"type", "dir"}},
                   {{"name", "d/t"}, {"type", "link"}, {"target", "s"}},
                   {{"name", "d/t/evil"}, {"type", "file"}, {"data", "x"}}}),
         "through a link"},
        {"write over a link", J::array({{{"name", "f"}, {"type", "file"}, {"data", "x"}},
                                        {{"name", "l"}, {"type", "link"}, {"target", "f"}},
                                        {{"name", "l"}, {"type", "file"}, {"data", "y"}}}),
         "over a link"},
        // Each link alone stays inside; together a/l leads to the folder's parent.
        {"chain of links", J::array({{{"name", "a/"}, {"type", "dir"}},
                                     {{"name", "a/l"}, {"type", "link"}, {"target", "s/../.."}},
                                     {{"name", "a/s"}, {"type", "link"}, {"target", ".."}}}),
         "link leading out"},
        {"fifo", J::array({{{"name", "pipe"}, {"type", "fifo"}}}), "device, fifo", true},
        {"device", J::array({{{"name", "null"}, {"type", "chr"}}}), "device, fifo"},
    };
}

class SafeExtractHostile : public ::testing::TestWithParam<std::string> {};

// The parameter is the format name for the Python writer and also selects the Kind: "cpio.gz" maps
// to Kind::cpio, so unpack deals with the gzip layer itself.
TEST_P(SafeExtractHostile, RefusesEveryCaseAndLeavesNothingOutside) {
    for (const auto& c : hostileCases()) {
        SCOPED_TRACE(std::string(c.what) + " (" + GetParam() + ")");
        // A new folder for each case keeps one case's remains from hiding or faking the result of
        // the next.
        TempDir tmp;
        fs::create_directories(tmp / "dest");
        auto archive = makeArchive(tmp / "a.bin", GetParam(), c.entries);
        try {
            ql::SafeExtract::unpack(archive, tmp / "dest", GetParam() == "zip" ? Kind::zip : Kind::cpio);
            // Recording a failure does not normally throw, so it is not swallowed by the catch
            // below. Exceptions other than CenterError are not caught and fail the test.
            if (!c.plainFileWillDo) ADD_FAILURE() << "not refused";
        } catch (const ql::CenterError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // "../outside" seen from dest is this path. It was never created, so its mere presence
        // means something was written outside.
        EXPECT_FALSE(present(tmp / "outside"));
        EXPECT_FALSE(present("/tmp/ql-absolute-evil"));
        // Entries unpacked before the refusal may stay as plain files and folders, but even a link
        // that stays inside must be gone. symlink_status looks at the entry itself; status would
        // follow the link and report its target's type.
        for (auto& e : fs::recursive_directory_iterator(tmp / "dest")) {
            auto type = e.symlink_status().type();
            EXPECT_TRUE(type == fs::file_type::regular || type == fs::file_type::directory) << e.path() << " left behind";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SafeExtractHostile, ::testing::Values("zip", "cpio.gz"));

TEST(SafeExtract, ClearsSetIdBitsAndKeepsModesLinksAndTimes) {
    TempDir tmp;
    fs::create_directories(tmp / "dest");
    // Expected results: 04755 becomes 0755 and 02750 becomes 0750, while 0600 stays as it is, so
    // only the set-id bits are lost.
    auto archive = makeArchive(tmp / "a.zip", "zip",
                               nlohmann::json::array({{{"name", "bin/"}, {"type", "dir"}},
                                                      {{"name", "bin/tool"}, {"type", "file"}, {"data", "t"}, {"mode", 04755}},
                                                      {{"name", "bin/group"}, {"type", "file"}, {"data", "g"}, {"mode", 02750}},
                                                      {{"name", "bin/plain"}, {"type", "file"}, {"data", "p"}, {"mode", 0600}},
                                                      {{"name", "here"}, {"type", "link"}, {"target", "bin/tool"}}}));
    ql::SafeExtract::unpack(archive, tmp / "dest", Kind::zip);
    struct stat st {};
    ASSERT_EQ(::lstat((tmp / "dest/bin/tool").c_str(), &st), 0);
    // The mask 07777 drops the file type but keeps the set-id and sticky bits, so a surviving one
    // would show up here.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::lstat((tmp / "dest/bin/group").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::lstat((tmp / "dest/bin/plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // The link's text must be kept as stored, and reading through it must reach the unpacked tool.
    EXPECT_EQ(fs::read_symlink(tmp / "dest/here"), "bin/tool");
    EXPECT_EQ(readFile(tmp / "dest/here"), "t");
}

TEST(SafeExtract, UnpacksZipsMadeByZipExactly) {
    TempDir tmp;
    fs::path src = tmp / "src";
    // The name has a space and a non-ASCII letter, so its encoding has to survive the round trip.
    makeBundle(src / "Tëst Plug.vst3", "com.quellon.test");
    ::chmod((src / "Tëst Plug.vst3/Contents/Resources/preset.txt").c_str(), 0640);
    // With -y zip stores links as links instead of copying their targets, which the bundle's
    // Resources/bin needs.
    auto made = sh("cd " + ql::Sh::q(src.string()) + " && zip -qry ../b.zip 'Tëst Plug.vst3'");
    ASSERT_EQ(made.status, 0) << made.out;
    fs::create_directories(tmp / "dest");
    ql::SafeExtract::unpack(tmp / "b.zip", tmp / "dest", Kind::zip);
    // diff compares contents and, with --no-dereference, the links themselves, but not
    // permissions; those are checked separately below.
    auto diff = ql::Shell::run("/usr/bin/diff", {"-r", "--no-dereference", (src / "Tëst Plug.vst3").string(),
                                                 (tmp / "dest/Tëst Plug.vst3").string()});
    EXPECT_EQ(diff.status, 0) << diff.out;
    EXPECT_EQ(fs::status(tmp / "dest/Tëst Plug.vst3/Contents/MacOS/Main").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status(tmp / "dest/Tëst Plug.vst3/Contents/Resources/preset.txt").permissions(), fs::perms(0640));
    EXPECT_TRUE(fs::is_symlink(tmp / "dest/Tëst Plug.vst3/Contents/Resources/bin"));
}

TEST(SafeExtract, DamagedOrForeignFilesFailCleanly) {
    TempDir tmp;
    fs::path src = tmp / "src";
    makeBundle(src / "B.vst3", "com.quellon.b");
    writeFile(src / "B.vst3/Contents/Resources/big.bin", std::string(200000, 'z') + "tail");
    ASSERT_EQ(sh("cd " + ql::Sh::q(src.string()) + " && zip -qry ../whole.zip B.vst3").status, 0);
    std::string whole = readFile(tmp / "whole.zip");
    // A zip keeps its central directory at the end, so cutting the file in half loses it along
    // with part of the data.
    writeFile(tmp / "truncated.zip", whole.substr(0, whole.size() / 2));
    writeFile(tmp / "page.zip", "<!DOCTYPE html><html><body>Sign in to download</body></html>\n");
    writeFile(tmp / "empty.zip", "");
    // missing.zip is never written: a file that cannot be opened must give the same exception type
    // as a damaged one.
    for (const char* name : {"truncated.zip", "page.zip", "empty.zip", "missing.zip"}) {
        SCOPED_TRACE(name);
        fs::path dest = tmp / (std::string("out-") + name);
        fs::create_directories(dest);
        EXPECT_THROW(ql::SafeExtract::unpack(tmp / name, dest, Kind::zip), ql::CenterError);
    }
}

TEST(DittoTool, UnpacksAndRefusesAsAProgram) {
    TempDir tmp;
    makeArchive(tmp / "good.zip", "zip",
                nlohmann::json::array({{{"name", "A.vst3/Contents/Info.plist"}, {"type", "file"}, {"data", "x"}}}));
    makeArchive(tmp / "bad.zip", "zip",
                nlohmann::json::array({{{"name", "../evil"}, {"type", "file"}, {"data", "x"}}}));
    // Neither new nor dest exists, and the archive has no folder entries, so the tool must create
    // every folder on the way.
    auto ok = ql::Shell::run(tool("ditto"), {"-x", "-k", (tmp / "good.zip").string(), (tmp / "new/dest").string()});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_EQ(readFile(tmp / "new/dest/A.vst3/Contents/Info.plist"), "x");
    auto bad = ql::Shell::run(tool("ditto"), {"-x", "-k", (tmp / "bad.zip").string(), (tmp / "d2").string()});
    EXPECT_EQ(bad.status, 1);
    // The message starts with the archive's file name rather than its full path, then the entry,
    // and the next check holds it to a single line.
    EXPECT_EQ(bad.out.rfind("ditto: bad.zip: ../evil:", 0), 0u) << bad.out;
    EXPECT_EQ(std::count(bad.out.begin(), bad.out.end(), '\n'), 1) << bad.out;
    EXPECT_FALSE(present(tmp / "evil"));
    // Without a destination the call must fail; the exact status is left open.
    auto usage = ql::Shell::run(tool("ditto"), {"-x", "-k", (tmp / "good.zip").string()});
    EXPECT_NE(usage.status, 0);
}

}  // namespace

// A link on the way that cannot be looked at (its path is too long, or a
// folder cannot be searched) may lead anywhere: the way is refused, not read
// as a plain folder.
TEST(LinkGuard, AWayThroughWhatCannotBeLookedAtIsRefused) {
    {
        TempDir tmp;
        int fd = -1;
        const fs::path deep = foldersBeyondPathMax(tmp.path(), fd);
        std::string up;
        for (int i = 0; i < 26; ++i) up += "../";
        // The full path is longer than the system accepts, so the link has to be made relative to
        // the open folder.
        ASSERT_EQ(::symlinkat(up.c_str(), fd, "up"), 0);  // leads out of the tree
        ::close(fd);
        // Looking at "up" by its full path fails, which says nothing about where it leads, so the
        // answer must be no. A place that is merely missing is different: no link is there to
        // redirect the way.
        EXPECT_FALSE(ql::LinkGuard::staysInside(tmp.path(), deep / "l", "up/secret"));
        EXPECT_TRUE(ql::LinkGuard::staysInside(tmp.path(), "l", "plain/secret")) << "a missing place reads as written";
        removeBeyondPathMax(tmp.path());
    }
    // Root can search a folder whatever its mode, so the locked folder only blocks a process
    // without those rights.
    asUnprivileged([] {
        TempDir tmp;
        fs::create_directories(tmp / "locked");
        // From inside locked, the first ".." is tmp and the second is its parent, so this link
        // really leads out. It must be made before the mode drops to 0.
        fs::create_symlink("../..", tmp / "locked/up");
        ::chmod((tmp / "locked").c_str(), 0);
        // The folder's mode is restored afterwards so that the temporary tree can be removed.
        EXPECT_FALSE(ql::LinkGuard::staysInside(tmp.path(), "l", "locked/up/secret"));
        ::chmod((tmp / "locked").c_str(), 0700);
    });
}
