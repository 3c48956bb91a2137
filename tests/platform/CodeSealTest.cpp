/*
 * These tests build small bundles in a temporary folder, seal them, change something and compare
 * the fault lines that come back with fixed text. Most go through the library calls verify, sign
 * and describe; the last runs the codesign tool as a program and checks its exit status and
 * output. Seals come from two writers, the library's own and a Python script, so that a mistake
 * shared by sign and verify cannot hide itself. The order of steps matters throughout: a change
 * made before sealing becomes part of the seal, and one made afterwards is a fault.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "core/CenterError.h"
#include "platform/CodeSeal.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"
#include "Unprivileged.h"

namespace fs = std::filesystem;
using namespace ql::test;

namespace {

// Every line gets its own newline, the last one too, so a test can search for text plus "\n" to
// pin the end of a line and count newlines to count faults.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// Seals the bundle with another implementation of the format (Python's
// plistlib, as the mock service writes them).
void sealInPython(const fs::path& b, const std::string& id, const std::string& team = {}) {
    // The walk takes dirs as well as names because os.walk lists links to folders among the
    // folders. lstat then sees the link itself, which is recorded by its target and not followed.
    // Real folders get no entry, and the top-level seal folder is skipped because a seal cannot
    // contain its own hash.
    const char* script = R"PY(
import hashlib, os, plistlib, stat, sys
b = sys.argv[1]
files = {}
for root, dirs, names in os.walk(b):
    for n in dirs + names:
        p = os.path.join(root, n)
        rel = os.path.relpath(p, b)
        if rel == "Contents/_CodeSignature" or rel.startswith("Contents/_CodeSignature/"):
            continue
        st = os.lstat(p)
        if stat.S_ISLNK(st.st_mode):
            files[rel] = {"symlink": os.readlink(p)}
        elif stat.S_ISREG(st.st_mode):
            files[rel] = {"sha256": hashlib.sha256(open(p, "rb").read()).hexdigest(), "mode": stat.S_IMODE(st.st_mode)}
os.makedirs(os.path.join(b, "Contents/_CodeSignature"), exist_ok=True)
with open(os.path.join(b, "Contents/_CodeSignature/CodeResources"), "wb") as f:
    seal = {"identifier": sys.argv[2], "files": files}
    if len(sys.argv) > 3:
        seal["teamIdentifier"] = sys.argv[3]
    plistlib.dump(seal, f)
)PY";
    // With -c, Python puts "-c" in sys.argv[0], so the bundle is argv[1] and the identifier
    // argv[2]. -I keeps the caller's Python environment variables and user packages out of the
    // run.
    std::vector<std::string> args = {"python3", "-I", "-c", script, b.string(), id};
    // The script tests the number of arguments, so an empty team has to be left out; passed as an
    // empty string it would still be written to the seal.
    if (!team.empty()) args.push_back(team);
    auto r = ql::Shell::run("/usr/bin/env", args);
    // A failed ASSERT returns from this helper only, which is why it must return void; the calling
    // test carries on.
    ASSERT_EQ(r.status, 0) << r.out;
}

struct Tamper {
    // Serves as the trace label and also as the bundle's folder name, so it must be unique in the
    // table and contain no slash.
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* fault;  // a line (or piece of one) the check must print
};

// Each row is applied to a newly sealed bundle, so rows do not build on each other. They rely on
// what the fixture puts there: Main with mode 755, preset.txt, and the link
// Contents/Resources/bin.
std::vector<Tamper> tamperings() {
    return {
        {"byte changed", [](const fs::path& b) { writeFile(b / "Contents/MacOS/Main", "inert executable byteZ"); },
         "file modified: Contents/MacOS/Main"},
        {"file added", [](const fs::path& b) { writeFile(b / "Contents/Resources/extra.txt", "x"); },
         "file added: Contents/Resources/extra.txt"},
        {"file added at the top", [](const fs::path& b) { writeFile(b / "README", "x"); }, "file added: README"},
        {"file removed", [](const fs::path& b) { fs::remove(b / "Contents/Resources/preset.txt"); },
         "file missing: Contents/Resources/preset.txt"},
        {"mode changed", [](const fs::path& b) { ::chmod((b / "Contents/MacOS/Main").c_str(), 0777); },
         "file modified: Contents/MacOS/Main (mode 777, sealed 755)"},
        {"link retargeted inside",
         [](const fs::path& b) {
             // create_symlink fails on an existing path, so the old link goes first. The new
             // target is read from Contents/Resources and gives Contents/Info.plist, still inside
             // the bundle, so the changed target alone has to be noticed.
             fs::remove(b / "Contents/Resources/bin");
             fs::create_symlink("../Info.plist", b / "Contents/Resources/bin");
         },
         "file modified: Contents/Resources/bin"},
        {"link pointed outside",
         [](const fs::path& b) {
             fs::remove(b / "Contents/Resources/bin");
             // From Contents/Resources the three steps up lead to Contents, the bundle and then
             // the folder holding the bundle, so this is the shortest climb that leaves it.
             // Nothing needs to exist at the target.
             fs::create_symlink("../../../outside", b / "Contents/Resources/bin");
         },
         "a symbolic link points outside the bundle: Contents/Resources/bin -> ../../../outside"},
        {"file replaced by a link",
         [](const fs::path& b) {
             fs::remove(b / "Contents/Resources/preset.txt");
             // The new link stays inside the bundle, so the fault has to come from a link standing
             // where the seal recorded a regular file.
             fs::create_symlink("../MacOS/Main", b / "Contents/Resources/preset.txt");
         },
         "file modified: Contents/Resources/preset.txt"},
        {"set-user-ID bit",
         [](const fs::path& b) { ::chmod((b / "Contents/MacOS/Main").c_str(), 04755); },
         "set-user-ID or set-group-ID bit is not allowed: Contents/MacOS/Main"},
        {"fifo added", [](const fs::path& b) { ::mkfifo((b / "Contents/pipe").c_str(), 0644); },
         "a device, fifo or socket is not allowed: Contents/pipe"},
        {"identifier changed",
         [](const fs::path& b) {
             std::string id = "com.quellon.other";
             // Only Info.plist is rewritten; the seal keeps the old identifier. The file is itself
             // sealed, so its changed content may be reported too, and the test looks just for the
             // line about the identifiers.
             writeInfoPlist(b, &id);
         },
         "the seal was made for com.quellon.sealed, not com.quellon.other"},
        {"seal removed", [](const fs::path& b) { fs::remove(b / ql::CodeSeal::sealPath); },
         "code object is not signed at all"},
        {"seal damaged", [](const fs::path& b) { writeFile(b / ql::CodeSeal::sealPath, "<plist><dict><key>"); },
         "the seal cannot be read"},
        {"seal entry without hash",
         [](const fs::path& b) {
             std::string seal = readFile(b / ql::CodeSeal::sealPath);
             // 17 is the length of "<key>sha256</key>" (5 + 6 + 6). Only the first entry loses its
             // hash and the XML stays well formed, so the reader has to reject the entry by its
             // content. If the key were not found, replace would throw instead of leaving the seal
             // intact.
             auto at = seal.find("<key>sha256</key>");
             seal.replace(at, 17, "<key>sha1</key>");
             writeFile(b / ql::CodeSeal::sealPath, seal);
         },
         "the seal cannot be read"},
    };
}

TEST(CodeSeal, IntactBundlePassesAndEveryTamperingIsReported) {
    TempDir tmp;
    // The untouched bundle is the control: without it, a check that always failed could satisfy
    // the loop below.
    EXPECT_TRUE(ql::CodeSeal::verify(makeSealedBundle(tmp / "I.vst3", "com.quellon.sealed"), true).empty());
    for (const auto& t : tamperings()) {
        SCOPED_TRACE(t.what);
        fs::path b = makeSealedBundle(tmp / (std::string(t.what) + ".vst3"), "com.quellon.sealed");
        t.change(b);
        auto faults = ql::CodeSeal::verify(b, true, "B");
        std::string text = joined(faults);
        EXPECT_NE(text.find(t.fault), std::string::npos) << text;
        // This must stop the test, since front() on an empty vector is undefined.
        ASSERT_FALSE(faults.empty());
        // rfind with position 0 can match only at the start, so this asks whether the first line
        // begins with the name passed to verify.
        EXPECT_EQ(faults.front().rfind("B: ", 0), 0u) << text;
    }
}

// Enough files that several threads share the hashing: a seal made by an
// independent writer passes, and every file changed anywhere in the order
// the work is shared out in (the biggest first) is named.
TEST(CodeSeal, ABundleOfManyFilesIsCheckedFileByFile) {
    TempDir tmp;
    const fs::path b = makeBundle(tmp / "Many.vst3", "com.quellon.many");
    constexpr int kFiles = 1500;
    auto name = [](int i) { return "Contents/Resources/Presets/p" + std::to_string(i) + ".txt"; };
    // The size is 1 + (i * 7 mod 9000). File 0 has 1 byte, file 700 has 4901 and file 1285 has
    // 8996, the largest; at 1286 the product passes 9000 and the size drops back to 3. Changing
    // the formula or kFiles means choosing the changed files again.
    for (int i = 0; i < kFiles; ++i) writeFile(b / name(i), seededBytes(1 + static_cast<size_t>(i) * 7 % 9000, i));
    sealInPython(b, "com.quellon.many");
    EXPECT_TRUE(ql::CodeSeal::verify(b, true).empty()) << joined(ql::CodeSeal::verify(b, true));

    // The biggest, one in the middle, the smallest; and one gone.
    const std::vector<int> changed = {1285, 700, 0};
    // The old content is read completely before writeFile is called, so the file grows by exactly
    // one byte.
    for (int i : changed) writeFile(b / name(i), readFile(b / name(i)) + "!");
    fs::remove(b / name(1100));
    const std::string text = joined(ql::CodeSeal::verify(b, true, "Many"));
    // The newline requires the line to end after the path, which rules out the mode note that a
    // permission change adds.
    for (int i : changed) EXPECT_NE(text.find("file modified: " + name(i) + "\n"), std::string::npos) << i;
    EXPECT_NE(text.find("file missing: " + name(1100) + "\n"), std::string::npos);
    // Three modified files and one missing make four lines; the fifth is the headline carrying the
    // name. An exact count also shows that no unchanged file was reported.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;

    // Sealed again here, on the same threads: it passes.
    ql::CodeSeal::sign(b);
    // Signing takes the present state as the new reference, so the longer files and the absent one
    // are no longer faults.
    EXPECT_TRUE(ql::CodeSeal::verify(b, true).empty()) << joined(ql::CodeSeal::verify(b, true));
}

TEST(CodeSeal, DeepCheckFindsANestedBundleThatNoLongerMatchesItsOwnSeal) {
    TempDir tmp;
    fs::path outer = makeBundle(tmp / "Outer.app", "com.quellon.outer");
    fs::path inner = makeSealedBundle(outer / "Contents/PlugIns/Inner.vst3", "com.quellon.inner");
    // The inner bundle changes after its own seal; the outer seal is made afterwards and covers it.
    writeFile(inner / "Contents/Resources/preset.txt", "changed");
    ql::CodeSeal::sign(outer);
    // Without the deep check only the outer seal counts, and that one already holds the hash of
    // the changed file.
    EXPECT_TRUE(ql::CodeSeal::verify(outer, false).empty());
    auto faults = ql::CodeSeal::verify(outer, true, "Outer.app");
    std::string text = joined(faults);
    EXPECT_NE(text.find("Outer.app: nested code is modified or invalid: Contents/PlugIns/Inner.vst3"), std::string::npos)
        << text;
    // Lines from the nested check use paths relative to the inner bundle, unlike the line above,
    // which gives the inner bundle's place in the outer one.
    EXPECT_NE(text.find("file modified: Contents/Resources/preset.txt"), std::string::npos) << text;

    // Inner first: signing rewrites the inner seal, which is an ordinary file to the outer bundle.
    // The other way round, the outer seal would be out of date at once.
    ql::CodeSeal::sign(inner);
    ql::CodeSeal::sign(outer);
    EXPECT_TRUE(ql::CodeSeal::verify(outer, true).empty()) << joined(ql::CodeSeal::verify(outer, true));
}

// A file at the end of a chain of folders longer than any path.
void plantBeyondPathMax(const fs::path& folder, const std::string& file) {
    int fd = -1;
    foldersBeyondPathMax(folder, fd);
    // The full path is too long for any call that takes one, so the file is created relative to
    // the open descriptor of the deepest folder.
    const int out = ::openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(out, 0);
    EXPECT_EQ(::write(out, "unsealed", 8), 8);
    ::close(out);
    ::close(fd);
}

// What the walk cannot list may hold anything: the check fails rather than
// pass files it never saw, and nothing is sealed over such a folder.
TEST(CodeSeal, APartThatCannotBeListedFailsTheCheck) {
    {
        TempDir tmp;
        fs::path b = makeSealedBundle(tmp / "Long.vst3", "com.quellon.long");
        plantBeyondPathMax(b / "Contents/Resources", "hidden.dylib");
        auto faults = ql::CodeSeal::verify(b, true, "Long.vst3");
        ASSERT_FALSE(faults.empty());
        // Only the start of the long folder name is matched, so the test does not depend on how
        // deep the walk got before it failed.
        EXPECT_NE(joined(faults).find("Long.vst3: a part of the bundle cannot be read: Contents/Resources/ddd"),
                  std::string::npos)
            << joined(faults);
        EXPECT_THROW(ql::CodeSeal::sign(b), ql::CenterError);
        // The test folder cannot delete what lies beyond the limit by path either.
        removeBeyondPathMax(b / "Contents/Resources");
    }
    // Root can list a folder whatever its mode, so this half has to run as an ordinary user, who
    // must also own the bundle.
    asUnprivileged([] {
        TempDir tmp;
        fs::path b = makeSealedBundle(tmp / "Locked.vst3", "com.quellon.locked");
        writeFile(b / "Contents/Resources/locked/extra.dylib", "unsealed");
        ::chmod((b / "Contents/Resources/locked").c_str(), 0);
        auto faults = ql::CodeSeal::verify(b, true, "Locked.vst3");
        // The closing newline shows that the folder itself is named, not the file in it, which the
        // walk could not see.
        EXPECT_NE(joined(faults).find("Locked.vst3: a part of the bundle cannot be read: Contents/Resources/locked\n"),
                  std::string::npos)
            << joined(faults);
        // Signing has to be tried while the folder is still locked; the mode is restored
        // afterwards so that the temporary folder can be deleted.
        EXPECT_THROW(ql::CodeSeal::sign(b), ql::CenterError);
        ::chmod((b / "Contents/Resources/locked").c_str(), 0700);
    });
}

TEST(CodeSeal, DoesNotDependOnTheBundleFolderName) {
    TempDir tmp;
    makeSealedBundle(tmp / "Name.vst3", "com.quellon.sealed");
    fs::rename(tmp / "Name.vst3", tmp / "Renamed.component");
    EXPECT_TRUE(ql::CodeSeal::verify(tmp / "Renamed.component", true).empty());
}

TEST(CodeSeal, RefusesToSealWhatCouldNeverPass) {
    TempDir tmp;
    fs::path b = makeBundle(tmp / "L.vst3", "com.quellon.l");
    fs::create_symlink("/etc/passwd", b / "Contents/Resources/out");
    EXPECT_THROW(ql::CodeSeal::sign(b), ql::CenterError);
    // A refused bundle must not be left with a seal, not even a partial one.
    EXPECT_FALSE(present(b / ql::CodeSeal::sealPath));

    fs::path noId = tmp / "N.vst3";
    // The null pointer leaves the identifier out, and a seal needs one to be made for.
    writeInfoPlist(noId, nullptr);
    EXPECT_THROW(ql::CodeSeal::sign(noId), ql::CenterError);
}

// A seal written by another implementation of the format (Python's plistlib,
// as the mock service writes them) verifies; so does ours read back there.
TEST(CodeSeal, AgreesWithAnIndependentWriterOfTheFormat) {
    TempDir tmp;
    fs::path b = makeBundle(tmp / "Py.vst3", "com.quellon.py");
    sealInPython(b, "com.quellon.py", "QLTEAM0001");
    EXPECT_TRUE(ql::CodeSeal::verify(b, true).empty()) << joined(ql::CodeSeal::verify(b, true));
    auto d = ql::CodeSeal::describe(b);
    EXPECT_EQ(d.team, "QLTEAM0001");
    // Info.plist, Main, the link bin and preset.txt; folders and the seal itself are not counted.
    EXPECT_EQ(d.files, 4u);

    ql::CodeSeal::sign(b);
    auto back = ql::Shell::run("/usr/bin/env",
                               {"python3", "-I", "-c",
                                "import plistlib,sys; s=plistlib.load(open(sys.argv[1],'rb')); "
                                "print(s['identifier'], sorted(s['files']), s['files']['Contents/MacOS/Main']['mode'])",
                                (b / ql::CodeSeal::sealPath).string()});
    // Python prints the mode in decimal: 493 is octal 755 (7 * 64 + 5 * 8 + 5).
    EXPECT_EQ(back.out,
              "com.quellon.py ['Contents/Info.plist', 'Contents/MacOS/Main', 'Contents/Resources/bin', "
              "'Contents/Resources/preset.txt'] 493\n");
}

TEST(CodesignTool, VerifiesDisplaysAndSignsAsAProgram) {
    TempDir tmp;
    fs::path b = makeBundle(tmp / "T.vst3", "com.quellon.t");
    auto sign = ql::Shell::run(tool("codesign"), {"--sign", "-", "--team", "QLTEAM0001", b.string()});
    ASSERT_EQ(sign.status, 0) << sign.out;
    auto ok = ql::Shell::run(tool("codesign"), {"--verify", "--deep", "--strict", b.string()});
    EXPECT_EQ(ok.status, 0);
    // Success is silent, so callers can treat any output as a fault.
    EXPECT_EQ(ok.out, "");

    auto dv = ql::Shell::run(tool("codesign"), {"-dv", "--verbose=2", b.string()});
    EXPECT_EQ(dv.status, 0);
    EXPECT_EQ(dv.out, "Executable=" + (b / "Contents/MacOS/Main").string() +
                          "\nIdentifier=com.quellon.t\nFormat=bundle\nTeamIdentifier=QLTEAM0001\n"
                          "Sealed Resources files=4\n");

    // Signing again without --team replaces the whole seal, so the earlier team does not linger.
    ASSERT_EQ(ql::Shell::run(tool("codesign"), {"--sign", "-", b.string()}).status, 0);
    EXPECT_NE(ql::Shell::run(tool("codesign"), {"-dv", b.string()}).out.find("TeamIdentifier=not set\n"),
              std::string::npos);

    writeFile(b / "Contents/Resources/preset.txt", "tampered");
    auto bad = ql::Shell::run(tool("codesign"), {"--verify", "--deep", "--strict", b.string()});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, b.string() + ": a sealed resource is missing or invalid\n"
                                    "file modified: Contents/Resources/preset.txt\n");

    fs::path plain = makeBundle(tmp / "U.vst3", "com.quellon.u");
    auto unsigned_ = ql::Shell::run(tool("codesign"), {"-dv", "--verbose=2", plain.string()});
    EXPECT_EQ(unsigned_.status, 1);
    EXPECT_EQ(unsigned_.out, plain.string() + ": code object is not signed at all\n");
    // The bundle can be sealed, as its twin above was with "-", so it is the named identity that
    // is refused.
    EXPECT_EQ(ql::Shell::run(tool("codesign"), {"--sign", "Some Identity", plain.string()}).status, 1);
}

}  // namespace
