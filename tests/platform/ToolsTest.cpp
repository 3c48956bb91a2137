/*
 * Runs the Linux counterparts of the Mac command line tools as separate processes and checks what
 * they leave on disk, print and return. The path table comes first, since it decides which program
 * a script gets. After that, ditto, xattr and auval each work on small bundles built in temporary
 * folders, with both success and failure covered. Tests that seal a bundle do so before the tool
 * runs, because a later change to a sealed file counts as tampering.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <fcntl.h>

#include <cstring>
#include <functional>

#include "platform/Sh.h"
#include "platform/ToolPaths.h"
#include "platform/TreeCopy.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

// Paths fall into three groups: the Mac tools keep their file name but move to the tool folder,
// chown maps to /bin/chown, and the rest come back unchanged, including a path such as
// /usr/bin/diff that has no constant here. The owner is given as 0:0 because numeric ids need no
// group name that might differ between systems.
TEST(ToolPaths, MapsEachMacPathToItsLinuxTool) {
    namespace T = ql::ToolPaths;
    // Compares the folders as files on disk, so two spellings of the same folder count as equal.
    EXPECT_TRUE(fs::equivalent(T::toolFolder(), toolDir()));
    for (auto mac : {T::ditto, T::codesign, T::pkgutil, T::xattr, T::auval}) {
        SCOPED_TRACE(mac);
        fs::path p = T::path(mac);
        EXPECT_EQ(p.parent_path(), T::toolFolder());
        EXPECT_EQ(p.filename(), fs::path(mac).filename());
        EXPECT_EQ(::access(p.c_str(), X_OK), 0);
    }
    EXPECT_EQ(T::path(T::chown), "/bin/chown");
    EXPECT_EQ(T::chownToRoot(), "/bin/chown -R 0:0");
    for (auto same : {T::sh, T::mkdir, T::rm, T::mv, T::chmod, T::id, T::killall})
        EXPECT_EQ(T::path(same), same);
    EXPECT_EQ(T::path("/usr/bin/diff"), "/usr/bin/diff");
    // Every system tool the scripts name is there.
    for (auto tool : {T::sh, T::mkdir, T::rm, T::mv, T::chmod, T::id, T::chown})
        EXPECT_EQ(::access(T::path(tool).c_str(), X_OK), 0) << T::path(tool);
}

TEST(ToolPaths, ScriptWordsAreQuotedOnlyWhenNeeded) {
    EXPECT_EQ(ql::ToolPaths::scriptWord("/bin/rm"), "/bin/rm");
    std::string ditto = ql::ToolPaths::path(ql::ToolPaths::ditto);
    // Without arguments ditto prints its usage, which proves that the shell found it through the
    // quoted word. The closing true hides ditto's own exit status.
    auto r = sh(ql::ToolPaths::scriptWord(ql::ToolPaths::ditto) + " 2>&1; true");
    EXPECT_NE(r.out.find("usage: ditto"), std::string::npos) << ditto << ": " << r.out;
}

TEST(DittoCopy, CopiesExactlyAndMergesIntoAnExistingFolder) {
    TempDir tmp;
    fs::path src = makeSealedBundle(tmp / "src/B.vst3", "com.quellon.b");
    ::chmod((src / "Contents/Resources").c_str(), 0750);
    // The first entry is the access time and the second the modification time. They differ only in
    // nanoseconds, so the check below fails if the wrong one is copied or the fraction of a second
    // is lost.
    struct timespec old[2] = {{1000000000, 5}, {1000000000, 123456789}};
    ::utimensat(AT_FDCWD, (src / "Contents/Info.plist").c_str(), old, 0);

    // Neither deep nor new exists yet, so the tool has to make the parent folders itself.
    auto r = ql::Shell::run(tool("ditto"), {src.string(), (tmp / "deep/new/B.vst3").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    fs::path dest = tmp / "deep/new/B.vst3";
    // Without --no-dereference, diff would follow links and could not tell a copied link from a
    // copy of its target.
    EXPECT_EQ(ql::Shell::run("/usr/bin/diff", {"-r", "--no-dereference", src.string(), dest.string()}).status, 0);
    EXPECT_TRUE(ql::CodeSeal::verify(dest, true).empty());
    struct stat st {};
    ASSERT_EQ(::lstat((dest / "Contents/Resources").c_str(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so an extra bit on the copy
    // fails too.
    EXPECT_EQ(st.st_mode & 07777, 0750u);
    ASSERT_EQ(::lstat((dest / "Contents/Info.plist").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // The link text has to stay relative as it was; an absolute or resolved link would point back
    // into the source.
    EXPECT_EQ(fs::read_symlink(dest / "Contents/Resources/bin"), "../MacOS");

    // Into an existing folder: contents merge, a file there is replaced, others stay.
    fs::path backup = tmp / "backup";
    writeFile(backup / "Contents/Resources/preset.txt", "older");
    writeFile(backup / "Contents/mine.txt", "kept");
    ASSERT_EQ(ql::Shell::run(tool("ditto"), {src.string(), backup.string()}).status, 0);
    EXPECT_EQ(readFile(backup / "Contents/Resources/preset.txt"), "gain=3\n");
    EXPECT_EQ(readFile(backup / "Contents/mine.txt"), "kept");
}

TEST(DittoCopy, NeverWritesThroughALinkAtTheDestination) {
    TempDir tmp;
    writeFile(tmp / "src/file.txt", "new");
    writeFile(tmp / "victim.txt", "precious");
    fs::create_directories(tmp / "dest");
    // Opening dest/file.txt for writing would follow this link and overwrite victim.txt. The copy
    // must replace the link itself with a regular file.
    fs::create_symlink(tmp / "victim.txt", tmp / "dest/file.txt");
    ASSERT_EQ(ql::Shell::run(tool("ditto"), {(tmp / "src").string(), (tmp / "dest").string()}).status, 0);
    EXPECT_EQ(readFile(tmp / "victim.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(tmp / "dest/file.txt"));
    EXPECT_EQ(readFile(tmp / "dest/file.txt"), "new");

    ::mkfifo((tmp / "src/pipe").c_str(), 0644);
    // Opening a fifo for reading can block until a writer comes, so the tool has to refuse it by
    // type, with status 1 and a message naming it.
    auto r = ql::Shell::run(tool("ditto"), {(tmp / "src").string(), (tmp / "dest2").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("fifo"), std::string::npos) << r.out;
    EXPECT_NE(ql::Shell::run(tool("ditto"), {(tmp / "src").string(), (tmp / "src/inner").string()}).status, 0);
    EXPECT_NE(ql::Shell::run(tool("ditto"), {(tmp / "missing").string(), (tmp / "d3").string()}).status, 0);
}

// Asks about the path itself and not a link's target. A result of 0 or more is the size, so an
// empty value counts as present; a value over 64 bytes would fail and read as absent. Linux lets
// ordinary users store attributes only under the user. prefix, which the tool adds to the name it
// is given.
bool hasQuarantine(const fs::path& p) {
    char buf[64];
    return ::lgetxattr(p.c_str(), "user.com.apple.quarantine", buf, sizeof buf) >= 0;
}

TEST(XattrTool, RemovesTheAttributeRecursivelyWithoutFollowingLinks) {
    TempDir tmp;
    fs::path b = makeBundle(tmp / "Q.vst3", "com.quellon.q");
    writeFile(tmp / "outside.txt", "x");
    // A link inside the bundle to a file outside it. That file gets the attribute too, so a
    // recursive walk that followed links would be caught removing it.
    fs::create_symlink(tmp / "outside.txt", b / "Contents/out");
    const char* value = "0081;5f000000;Safari;";
    for (const fs::path& p : {b, b / "Contents/MacOS/Main", b / "Contents/Resources", tmp / "outside.txt"})
        if (::setxattr(p.c_str(), "user.com.apple.quarantine", value, strlen(value), 0) != 0)
            GTEST_SKIP() << "no user attributes on this file system";
    auto r = ql::Shell::run(tool("xattr"), {"-dr", "com.apple.quarantine", b.string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    for (const fs::path& p : {b, b / "Contents/MacOS/Main", b / "Contents/Resources"}) EXPECT_FALSE(hasQuarantine(p)) << p;
    EXPECT_TRUE(hasQuarantine(tmp / "outside.txt"));
    // Nothing left to remove is no error.
    EXPECT_EQ(ql::Shell::run(tool("xattr"), {"-dr", "com.apple.quarantine", b.string()}).status, 0);
    // A missing path is an error, unlike a missing attribute.
    EXPECT_NE(ql::Shell::run(tool("xattr"), {"-dr", "com.apple.quarantine", (tmp / "missing").string()}).status, 0);
}

// The size check must come first: the sizes are unsigned, so with a shorter s the subtraction
// would wrap round and compare would throw.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The type, subtype and manufacturer here are the three codes passed to auval -v below, in that
// order.
const std::string audioComponents =
    "<key>AudioComponents</key><array><dict><key>type</key><string>aufx</string><key>subtype</key>"
    "<string>Mstr</string><key>manufacturer</key><string>Qlxn</string><key>name</key>"
    "<string>Quellon: M-Strip</string><key>version</key><integer>65536</integer></dict></array>\n";

TEST(AuvalTool, ValidatesTheComponentFoundInThePlugInFolders) {
    TempDir home;
    // The tool inherits this HOME and searches the plug-in folder under it, so components
    // installed for the real user play no part.
    ScopedEnv h("HOME", home.path().string());
    fs::path components = home / "Library/Audio/Plug-Ins/Components";
    // Shares type and manufacturer with M-Strip and differs only in subtype, so a lookup that
    // ignored the subtype could pick the wrong bundle.
    makeBundle(components / "Other.component", "com.quellon.other",
               "<key>AudioComponents</key><array><dict><key>type</key><string>aufx</string><key>subtype</key>"
               "<string>Othr</string><key>manufacturer</key><string>Qlxn</string></dict></array>");
    fs::path au = makeBundle(components / "M-Strip.component", "com.quellon.m-strip", audioComponents);
    ql::CodeSeal::sign(au);

    auto ok = ql::Shell::run(tool("auval"), {"-v", "aufx", "Mstr", "Qlxn"});
    EXPECT_EQ(ok.status, 0) << ok.out;
    EXPECT_NE(ok.out.find("Component: " + au.string() + "\n"), std::string::npos) << ok.out;
    EXPECT_NE(ok.out.find("AudioUnit Name: Quellon: M-Strip\n"), std::string::npos) << ok.out;
    // The leading line break makes sure that the verdict is a whole line and the last one.
    EXPECT_TRUE(endsWith(ok.out, "\nAU VALIDATION SUCCEEDED.\n")) << ok.out;

    // The cases share one bundle and run in order, each change being made just before its tool
    // call. The first two leave the bundle intact, so only their arguments can cause the failure:
    // a subtype nobody has, and a code of two characters instead of four.
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> change;
    };
    std::vector<Case> cases = {
        {"unknown subtype", {"-v", "aufx", "Nope", "Qlxn"}, [] {}},
        {"bad code", {"-v", "aufx", "Mstr", "Ql"}, [] {}},
        {"tampered", {"-v", "aufx", "Mstr", "Qlxn"}, [&] { writeFile(au / "Contents/Resources/preset.txt", "x"); }},
        {"no executable", {"-v", "aufx", "Mstr", "Qlxn"}, [&] {
             fs::remove(au / "Contents/MacOS/Main");
             // Seals the bundle again, so that the file changed by the previous case is not what
             // makes this one fail.
             ql::CodeSeal::sign(au);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        auto r = ql::Shell::run(tool("auval"), c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(endsWith(r.out, "\nAU VALIDATION FAILED\n")) << r.out;
        EXPECT_EQ(r.out.find("SUCCEEDED"), std::string::npos);
    }
}

}  // namespace
