/*
 * Builds small installer packages and receipt folders on disk, then checks how the pkgutil tool,
 * Package and PackageReceiptDatabase treat them. makePackage turns a sealed bundle into a xar
 * archive, and the package tests expand it and look at the resulting tree and the exit status. The
 * receipt tests use a temporary folder as the volume: one writes through the database and reads
 * back through the tool, the other reads receipts that Python and plain file writes put there.
 * Both check failures too, which must come as status 1 or a CenterError.
 */
#include <gtest/gtest.h>

#include "core/CenterError.h"
#include "platform/Package.h"
#include "platform/PackageReceiptDatabase.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using namespace ql::test;
using ql::Sh::q;

namespace {

// A package in our format, made with bsdtar: Distribution and one
// component package holding PackageInfo, a Bom and a gzip cpio Payload.
fs::path makePackage(const TempDir& tmp, const std::string& cpioFormat, const std::string& payloadScript = "") {
    // root becomes the payload's content and parts the content of the outer archive. A caller that
    // passes its own payloadScript must write both Payload and Bom into parts/app.pkg, and
    // cpioFormat then has no effect.
    fs::path root = tmp / "root";
    makeSealedBundle(root / "Applications/QL Test.app", "com.quellon.test");
    fs::path p = tmp / "parts";
    fs::create_directories(p / "app.pkg");
    writeFile(p / "Distribution", "<?xml version=\"1.0\"?><installer-gui-script minSpecVersion=\"1\"/>\n");
    writeFile(p / "app.pkg/PackageInfo",
              "<pkg-info identifier=\"com.quellon.test.app\" version=\"1.0.0\" install-location=\"/\"/>\n");
    // find already lists every file and folder, so -n stops bsdtar from descending into the
    // folders again and storing entries twice. The Bom here is plain text with one sorted path per
    // line: "./Applications/QL Test.app" becomes "Applications/QL Test.app", and the top folder
    // itself is left out.
    std::string script = payloadScript.empty()
                             ? "cd " + q(root.string()) + " && find . | sort | bsdtar --format " + cpioFormat +
                                   " -cf - -n -T - | gzip -9n > " + q((p / "app.pkg/Payload").string()) +
                                   " && find . -mindepth 1 | sed 's|^\\./||' | sort > " + q((p / "app.pkg/Bom").string())
                             : payloadScript;
    auto made = sh(script + " && cd " + q(p.string()) + " && bsdtar --format xar -cf ../test.pkg Distribution app.pkg");
    // A fatal ASSERT needs a function returning void, so a failed build is only recorded here and
    // the calling test goes on with the path.
    EXPECT_EQ(made.status, 0) << made.out;
    return tmp / "test.pkg";
}

TEST(Package, ExpandKeepsThePayloadAndExpandFullUnpacksIt) {
    for (const char* cpio : {"odc", "newc"}) {
        SCOPED_TRACE(cpio);
        TempDir tmp;
        fs::path pkg = makePackage(tmp, cpio);

        // Plain --expand opens only the outer archive, so Payload must still be a regular file and
        // the Bom must come out byte for byte.
        auto plain = ql::Shell::run(tool("pkgutil"), {"--expand", pkg.string(), (tmp / "x").string()});
        ASSERT_EQ(plain.status, 0) << plain.out;
        EXPECT_TRUE(fs::is_regular_file(tmp / "x/Distribution"));
        EXPECT_TRUE(fs::is_regular_file(tmp / "x/app.pkg/Payload"));
        EXPECT_EQ(readFile(tmp / "x/app.pkg/Bom"), readFile(tmp / "parts/app.pkg/Bom"));
        // The newline ends the match at the bundle's own line; without it "Applications/QL
        // Test.app/Contents" would satisfy the search as well.
        EXPECT_NE(readFile(tmp / "x/app.pkg/Bom").find("Applications/QL Test.app\n"), std::string::npos);

        // The folder y does not exist yet, so the tool has to create the missing parent too.
        auto full = ql::Shell::run(tool("pkgutil"), {"--expand-full", pkg.string(), (tmp / "y/pkg").string()});
        ASSERT_EQ(full.status, 0) << full.out;
        fs::path app = tmp / "y/pkg/app.pkg/Payload/Applications/QL Test.app";
        // verify returns a list of problems, so an empty list means that the seal still holds
        // after the trip through cpio, gzip and xar.
        EXPECT_TRUE(ql::CodeSeal::verify(app, true).empty());
        EXPECT_TRUE(fs::is_symlink(app / "Contents/Resources/bin"));
        EXPECT_EQ(fs::status(app / "Contents/MacOS/Main").permissions(), fs::perms(0755));
        std::vector<std::string> leftovers;
        for (auto& e : fs::directory_iterator(tmp / "y/pkg/app.pkg")) leftovers.push_back(e.path().filename());
        // Directory order is unspecified, hence the sort. The exact list also catches working
        // files left beside the unpacked Payload folder.
        std::sort(leftovers.begin(), leftovers.end());
        EXPECT_EQ(leftovers, (std::vector<std::string>{"Bom", "PackageInfo", "Payload"}));

        // A second run into the same folder must fail rather than merge into or replace what is
        // there.
        auto again = ql::Shell::run(tool("pkgutil"), {"--expand-full", pkg.string(), (tmp / "y/pkg").string()});
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.out.find("already exists"), std::string::npos) << again.out;
    }
}

TEST(Package, HostilePayloadOrDamagedPackageFailsAndLeavesNoFolder) {
    TempDir tmp;
    // The payload carries a link out of the tree and a file written through it.
    std::string hostile = "/usr/bin/env python3 -I " QL_SOURCE_DIR "/tests/platform/make_archive.py cpio.gz " +
                          q((tmp / "parts/app.pkg/Payload").string()) +
                          " '[{\"name\":\"./Applications\",\"type\":\"link\",\"target\":\"../../../../outside\"},"
                          "{\"name\":\"./Applications/evil\",\"type\":\"file\",\"data\":\"x\"}]'"
                          " && echo Applications > " + q((tmp / "parts/app.pkg/Bom").string());
    fs::create_directories(tmp / "parts/app.pkg");
    fs::path pkg = makePackage(tmp, "odc", hostile);
    auto r = ql::Shell::run(tool("pkgutil"), {"--expand-full", pkg.string(), (tmp / "out").string()});
    EXPECT_EQ(r.status, 1);
    // The message names the part and then the entry without its leading "./", and the tool passes
    // it on.
    EXPECT_NE(r.out.find("Payload: Applications: a link leading out of the folder was refused."), std::string::npos)
        << r.out;
    // Expansion is all or nothing: even the parts that were fine, such as Distribution, must not
    // stay behind.
    EXPECT_FALSE(present(tmp / "out"));
    EXPECT_FALSE(present(tmp / "outside"));

    writeFile(tmp / "page.pkg", "<html>not a package</html>");
    EXPECT_THROW(ql::Package::expand(tmp / "page.pkg", tmp / "out2", false), ql::CenterError);
    EXPECT_FALSE(present(tmp / "out2"));
}

TEST(PackageReceipts, PkgsFilesAndForgetOnAVolume) {
    TempDir vol;
    ql::PackageReceiptDatabase db(vol.path());
    // Written b before a, so the sorted listing below cannot come from the order of writing.
    db.write({"com.quellon.b.app", "1.0", "/", "installer", "app.pkg", {"Applications", "Applications/B.app"}});
    db.write({"com.quellon.a.vst3", "1.0", "/", "installer", "vst3.pkg", {"Library/Audio/Plug-Ins/VST3/A.vst3"}});
    db.write({"com.other.c", "1.0", "/", "installer", "c.pkg", {"C"}});
    db.write({"xcom.quellon.d", "1.0", "/", "installer", "d.pkg", {"D"}});
    // The identifier becomes a file name in the receipts folder, so one with a path in it has to
    // be refused.
    EXPECT_THROW(db.write({"../escape", "1", "/", "installer", "x.pkg", {}}), ql::CenterError);

    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--volume", vol.path().string()});
        return ql::Shell::run(tool("pkgutil"), args);
    };
    // Whole-string match, sorted; "xcom..." does not match although it contains the pattern.
    auto pkgs = run({"--pkgs=com\\.quellon\\..*"});
    EXPECT_EQ(pkgs.status, 0);
    EXPECT_EQ(pkgs.out, "com.quellon.a.vst3\ncom.quellon.b.app\n");
    // The pattern fits only the start of the identifiers, and a partial match must list nothing.
    EXPECT_EQ(run({"--pkgs=com\\.quellon"}).out, "");

    auto files = run({"--files", "com.quellon.b.app"});
    EXPECT_EQ(files.status, 0);
    EXPECT_EQ(files.out, "Applications\nApplications/B.app\n");

    auto missing = run({"--files", "com.quellon.nothing"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "pkgutil: No receipt for 'com.quellon.nothing' found at '" + vol.path().string() + "'.\n");

    auto forget = run({"--forget", "com.quellon.b.app"});
    EXPECT_EQ(forget.status, 0) << forget.out;
    // A receipt is a pair of files, and forgetting it has to remove both.
    EXPECT_FALSE(present(db.folder() / "com.quellon.b.app.plist"));
    EXPECT_FALSE(present(db.folder() / "com.quellon.b.app.bom"));
    EXPECT_EQ(run({"--pkgs=com\\.quellon\\..*"}).out, "com.quellon.a.vst3\n");
    EXPECT_EQ(run({"--forget", "com.quellon.b.app"}).status, 1);
    // Joined to the receipts folder, this identifier would lead back to the existing com.other.c
    // receipt, which must survive.
    EXPECT_EQ(run({"--forget", "../receipts/com.other.c"}).status, 1);
    EXPECT_TRUE(present(db.folder() / "com.other.c.plist"));
}

// Receipts as the self-test writes them: an XML plist from another writer
// and a Bom copied out of an expanded package.
TEST(PackageReceipts, ReadsReceiptsWrittenByOthers) {
    TempDir vol;
    // The path is spelled out instead of taken from db.folder(), which pins the place where
    // receipts are looked for on a volume.
    fs::path folder = vol / "private/var/db/receipts";
    fs::create_directories(folder);
    auto r = ql::Shell::run(
        "/usr/bin/env",
        {"python3", "-I", "-c",
         "import plistlib,sys,datetime; plistlib.dump({'InstallDate': datetime.datetime(2025,1,1),"
         "'InstallPrefixPath':'/','InstallProcessName':'installer','PackageFileName':'app.pkg',"
         "'PackageIdentifier':'com.quellon.selftest-pkg.app','PackageVersion':'1.0.0'}, open(sys.argv[1],'wb'))",
         (folder / "com.quellon.selftest-pkg.app.plist").string()});
    ASSERT_EQ(r.status, 0) << r.out;
    writeFile(folder / "com.quellon.selftest-pkg.app.bom", "Applications\nApplications/QL Selftest Pkg.app\n");
    ql::PackageReceiptDatabase db(vol.path());
    EXPECT_EQ(db.packages("com\\.quellon\\..*"), (std::vector<std::string>{"com.quellon.selftest-pkg.app"}));
    EXPECT_EQ(db.files("com.quellon.selftest-pkg.app"),
              (std::vector<std::string>{"Applications", "Applications/QL Selftest Pkg.app"}));
    // The unbalanced pattern must surface as a CenterError, not as an empty result.
    EXPECT_THROW(db.packages("com(("), ql::CenterError);
}

}  // namespace
