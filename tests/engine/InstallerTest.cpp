/*
 * Runs the installer against throwaway folders: helpers build signed bundles, zip them and serve
 * them from a local folder as a product's artifacts, and the tests then install, plan and remove
 * them and look at the disk, the receipts, the Trash and the log. The fixture sends home,
 * downloads, system root and Trash to temporary folders. The later tests also fork child
 * processes, kill installs at chosen moments and run two installs at once. Those forked children
 * report back through exit status and files on disk, since they share no memory with the test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "EngineServer.h"
#include "TestEnv.h"
#include "Unprivileged.h"
#include "core/BundledCatalogueSource.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/UserFolders.h"
#include "core/Log.h"
#include "engine/Hashing.h"
#include "engine/Installer.h"
#include "platform/CodeSeal.h"
#include "platform/DirectRunner.h"
#include "platform/FileLock.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using ql::Format;
using ql::Installer;
using ql::JobPhase;
using ql::Product;
using Scope = ql::InstalledBundle::Scope;

namespace {

// Gives a fragment of key and string, not a whole plist; makeBundle places it in the Info.plist.
// The version goes in unescaped, so it must not hold characters that mean something in XML.
std::string versionPlist(const std::string& version) {
    return "<key>CFBundleShortVersionString</key><string>" + version + "</string>";
}

// The signature comes last because it covers the contents: a file written into the bundle after
// signing would break the seal. The path is returned so that a test can build the bundle and name
// it in one statement.
fs::path sealedBundle(const fs::path& at, const std::string& id, const std::string& version = "1.0.0") {
    ql::test::makeBundle(at, id, versionPlist(version));
    ql::CodeSeal::sign(at, std::nullopt);
    return at;
}

// A folder of product files for the local root "t", and products whose
// artifacts point into it.
class Shop {
public:
    // Must stay above files, which is built from it: members are initialised in the order they are
    // declared.
    ql::test::TempDir dir;
    // This folder does not exist until zip makes it. A test that writes its own archive has to
    // create it first.
    fs::path files = dir / "files";

    // Zips the bundles (name -> identifier) into one file and returns its facts.
    ql::Artifact zip(const std::string& file, const std::vector<std::pair<std::string, std::string>>& bundles,
                     const std::string& version = "1.0.0") {
        // Each archive has its own source folder, so two archives can hold bundles of the same
        // name. Tess.zip and Other.zip both contain a Tess.vst3, built under src-Tess.zip and
        // src-Other.zip.
        const fs::path src = dir / ("src-" + file);
        for (const auto& [name, id] : bundles) sealedBundle(src / name, id, version);
        fs::create_directories(files);
        std::string names;
        for (const auto& [name, id] : bundles) names += " " + ql::Sh::q(name);
        // Changing into the source folder first keeps the entries relative, so each bundle lies at
        // the top of the archive. With -a, bsdtar picks the archive format from the suffix of the
        // output name.
        const auto r = ql::test::sh("cd " + ql::Sh::q(src.string()) + " && bsdtar -a -cf " +
                                    ql::Sh::q((files / file).string()) + names);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only
        // in functions that return void.
        EXPECT_EQ(r.status, 0) << r.out;
        return artifactFor(file, "zip");
    }

    // Hash and size are read from the file at the time of the call, so the archive has to be
    // complete by then and must not change later. The bundle name is left unset; give() fills it
    // in for each format.
    ql::Artifact artifactFor(const std::string& file, const std::string& type) const {
        ql::Artifact a;
        a.root = "t";
        a.file = file;
        a.type = type;
        a.sha256 = ql::Hashing::sha256(files / file);
        a.bytes = static_cast<int64_t>(fs::file_size(files / file));
        return a;
    }

    // The key "t" has to match the root that artifactFor writes, or the artifact would point to a
    // root this source does not have.
    ql::LocalFileSource source() const { return ql::LocalFileSource({{"t", files}}); }
};

// The product has no formats yet; give() adds them. The latest version is 1.0.0 to agree with the
// default version of zip(), and a test that builds another version has to change it.
Product product(const std::string& id, const std::string& bundleId, const std::string& bundleName) {
    Product p;
    p.id = id;
    p.name = bundleName;
    p.bundleId = bundleId;
    p.bundleName = bundleName;
    p.latest = "1.0.0";
    return p;
}

// Takes the artifact by value, so one archive can be given to several formats, each time with a
// different bundle. The map key is the raw value of the format, such as "vst3", which tests use to
// reach in and spoil a single field.
void give(Product& p, Format f, ql::Artifact a, const std::string& bundle) {
    a.bundle = bundle;
    p.formats.push_back(f);
    p.artifacts[std::string(f.rawValue())] = a;
}

struct Recorder {
    std::vector<std::pair<JobPhase, double>> reports;
    // The callback holds a pointer to this recorder, so the recorder has to outlive the install
    // and stay where it is.
    Installer::Progress fn() {
        return [this](const JobPhase& p, double f) { reports.emplace_back(p, f); };
    }
    // Phase labels in order, a repeat of the last one left out.
    std::vector<std::string> phases() const {
        // Only neighbours are merged: reports of A, A, B, A come out as A, B, A. A second round of
        // downloading therefore stays visible in the list.
        std::vector<std::string> out;
        for (const auto& [p, f] : reports)
            if (out.empty() || out.back() != p.text()) out.emplace_back(p.text());
        return out;
    }
};

class InstallerTest : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so these folders start empty every time. The
    // trash folder has to be declared before xdg, which takes its path.
    ql::test::TempDir home, systemRoot, downloads, trash;
    // The Trash of the freedesktop standard lives under XDG_DATA_HOME, so a trashed bundle lands
    // in trash/share/Trash and not in the Trash of whoever runs the tests.
    ql::test::ScopedEnv xdg{"XDG_DATA_HOME", (trash / "share").string()};

    // Replacing the system root sends installs for all users below a temporary folder. Tests that
    // use Scope::system depend on this line.
    Installer installer(const ql::LocalFileSource& source) {
        Installer i = Installer::forSelfTest(home.path(), downloads.path(), source);
        i.systemRoot = systemRoot.path();
        return i;
    }
};

// Gives the message of a std::exception so that a test can compare the whole sentence. When
// nothing is thrown it returns a text that matches no expected sentence, so a missing error fails
// the comparison and shows why. Exceptions of other types pass through.
std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST_F(InstallerTest, OneArchiveWithTwoFormatsForTheUser) {
    Shop shop;
    const auto a = shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}, {"Tess.component", "com.quellon.tess"}});
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, a, "Tess.vst3");
    give(p, Format::au, a, "Tess.component");

    Recorder rec;
    // Both formats name the same archive, so it is fetched once: the phase list below has a single
    // "Downloading", and the installed paths follow the order of the formats asked for.
    const auto r = installer(shop.source()).install(p, {Format::vst3, Format::au}, Scope::user, rec.fn());
    // Has to be an ASSERT, as the next lines index into the vector.
    ASSERT_EQ(r.installed.size(), 2u);
    EXPECT_EQ(r.installed[0], home / "Library/Audio/Plug-Ins/VST3/Tess.vst3");
    EXPECT_EQ(r.installed[1], home / "Library/Audio/Plug-Ins/Components/Tess.component");
    EXPECT_TRUE(r.trashed.empty());
    EXPECT_TRUE(r.auTouched);
    EXPECT_EQ(rec.phases(), (std::vector<std::string>{"Downloading", "Checking the download", "Unpacking", "Checking signature",
                                                       "Installing", "Done"}));
    // The fraction covers the whole install, not a single phase, so it must not fall when the
    // phase changes. Equal neighbours are allowed.
    double last = 0;
    for (const auto& [phase, f] : rec.reports) {
        EXPECT_GE(f, last);
        last = f;
    }
    EXPECT_DOUBLE_EQ(rec.reports.back().second, 1.0);
    // Checked again once in place, recorded, staging gone.
    EXPECT_EQ(ql::test::sh(ql::test::tool("codesign") + " --verify --deep --strict " +
                           ql::Sh::q(r.installed[0].string())).status, 0);
    // A new store reads the file from disk, which shows that the receipt was really written and
    // not just held by the installer.
    const auto receipt = ql::ReceiptStore(downloads / "receipts.json").receipt("tess", Scope::user);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->files.size(), 2u);
    EXPECT_EQ(receipt->source, "Tess.zip");
    // The staging folder itself is expected to stay: is_empty throws for a path that does not
    // exist.
    EXPECT_TRUE(fs::is_empty(downloads / ".staging"));
    EXPECT_NE(ql::Log::tail(1).back().find("installed tess 1.0.0 [vst3,au] user"), std::string::npos);
}

// One bundle that two formats name: it goes to both places, whole (the
// staged bundle can leave its folder only for the last of them).
TEST_F(InstallerTest, ABundleThatTwoFormatsNameIsPlacedForEach) {
    Shop shop;
    const auto a = shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}});
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, a, "Tess.vst3");
    give(p, Format::au, a, "Tess.vst3");
    const auto r = installer(shop.source()).install(p, {Format::vst3, Format::au}, Scope::user, nullptr);
    ASSERT_EQ(r.installed.size(), 2u);
    // The folder follows the format and the name follows the artifact, so a .vst3 bundle given as
    // an Audio Unit keeps its name inside Components.
    EXPECT_EQ(r.installed[1], home / "Library/Audio/Plug-Ins/Components/Tess.vst3");
    // The deep check reads the contents of both copies. If the staged bundle had been moved away
    // for the first format, the second copy would have nothing whole to come from.
    for (const auto& installed : r.installed) EXPECT_TRUE(ql::CodeSeal::verify(installed, true).empty()) << installed;
}

TEST_F(InstallerTest, ReinstallTrashesTheOldCopyAndDropsQuarantine) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}}), "Tess.vst3");
    const Installer inst = installer(shop.source());
    inst.install(p, {Format::vst3}, Scope::user, nullptr);
    const fs::path dest = home / "Library/Audio/Plug-Ins/VST3/Tess.vst3";
    ::setxattr(dest.c_str(), "user.com.apple.quarantine", "x", 1, 0);

    // The first copy now carries the quarantine mark, so the second install has to put the marked
    // copy in the Trash and leave an unmarked one in its place.
    const auto r = inst.install(p, {Format::vst3}, Scope::user, nullptr);
    ASSERT_EQ(r.trashed.size(), 1u);
    EXPECT_NE(r.trashed[0].string().find("Trash"), std::string::npos);
    // The old copy must arrive in the Trash with its contents, so that the user can put it back.
    EXPECT_TRUE(fs::exists(r.trashed[0] / "Contents/Info.plist"));
    EXPECT_TRUE(fs::exists(dest / "Contents/Info.plist"));
    char buf[4];
    // getxattr returns -1 when the attribute is absent; with the attribute present it would return
    // its size, here 1.
    EXPECT_LT(::getxattr(dest.c_str(), "user.com.apple.quarantine", buf, sizeof buf), 0);
}

// Each case must fail with its own sentence and leave the listing of the home folder as it was,
// with nothing in the Trash and no receipt at the end.
TEST_F(InstallerTest, RefusalsTouchNothing) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    const auto good = shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}});
    const auto other = shop.zip("Other.zip", {{"Tess.vst3", "com.other.tess"}});
    const fs::path dest = home / "Library/Audio/Plug-Ins/VST3/Tess.vst3";
    const Installer inst = installer(shop.source());

    // The product is made by a function so that each case alters its own copy of p. An empty
    // sentence means that the message is only searched for the word "checksum".
    struct Case {
        const char* what;
        std::function<Product()> product;
        std::function<void()> setUp;
        std::string sentence;
    } cases[] = {
        {"no artifact", [&] { return p; }, [] {}, "Tess is not on the download server yet."},
        {"checksum", [&] {
             Product q = p;
             give(q, Format::vst3, good, "Tess.vst3");
             // As long as a real SHA-256 in hex, so the value is well formed and still does not
             // match the file.
             q.artifacts["vst3"].sha256 = std::string(64, '0');
             return q;
         }, [] {}, ""},
        {"another maker's bundle inside", [&] {
             Product q = p;
             // This archive also holds a bundle called Tess.vst3, so the file name gives nothing
             // away; what differs is the identifier inside the bundle.
             give(q, Format::vst3, other, "Tess.vst3");
             return q;
         }, [] {}, "Tess.vst3 is com.other.tess, not com.quellon.tess."},
        {"bundle missing", [&] {
             Product q = p;
             give(q, Format::vst3, good, "Nope.vst3");
             return q;
         }, [] {}, "Nope.vst3 was not inside Tess.zip."},
        {"hostile bundle name", [&] {
             Product q = p;
             // The name climbs out of the unpacked folder. The archive does hold a Tess.vst3, yet
             // the name is not cut down to its last part to find it: the answer is the same as for
             // a missing bundle.
             give(q, Format::vst3, good, "../../Tess.vst3");
             return q;
         }, [] {}, "../../Tess.vst3 was not inside Tess.zip."},
        {"unknown type", [&] {
             Product q = p;
             give(q, Format::vst3, good, "Tess.vst3");
             // Types are compared with regard to case: "zip" is known and "ZIP" is not.
             q.artifacts["vst3"].type = "ZIP";
             return q;
         }, [] {}, "The download is of a kind this Center does not know (ZIP). Update the Center."},
        {"not the maker's at the destination", [&] {
             Product q = p;
             give(q, Format::vst3, good, "Tess.vst3");
             // Nothing is wrong with this download. The refusal comes from the bundle that setUp
             // puts at the destination, which has another maker's identifier.
             return q;
         }, [&] { sealedBundle(dest, "com.other.tess"); },
         dest.string() + " is there already and is not from Quellon, so it was left alone and nothing was installed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: clear what an earlier case left, let setUp add its bundle, then take
        // the listing, so that the bundle from setUp counts as part of the state that must not
        // change.
        fs::remove_all(home / "Library");
        c.setUp();
        // find gives no fixed order, so the listing is sorted before it is compared. It holds
        // names only, so it shows files that came or went but not changed contents.
        const std::string before = ql::test::sh("find " + ql::Sh::q(home.path().string()) + " | sort").out;
        const std::string got = failure([&] { inst.install(c.product(), {Format::vst3}, Scope::user, nullptr); });
        if (c.sentence.empty())
            EXPECT_NE(got.find("checksum"), std::string::npos) << got;
        else
            EXPECT_EQ(got, c.sentence);
        EXPECT_EQ(ql::test::sh("find " + ql::Sh::q(home.path().string()) + " | sort").out, before);
        EXPECT_FALSE(fs::exists(trash / "share/Trash/files"));
    }
    // Asked once after all the cases: a receipt written by any of them would still be in the file.
    EXPECT_FALSE(ql::ReceiptStore(downloads / "receipts.json").receipt("tess", Scope::user));
}

TEST_F(InstallerTest, CancelledDuringTheDownloadLeavesNoStaging) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}}), "Tess.vst3");
    std::stop_source stop;
    // The stop is requested before the install starts, so the result does not depend on timing:
    // the install meets the request at its first look at the token.
    stop.request_stop();
    EXPECT_THROW(installer(shop.source()).install(p, {Format::vst3}, Scope::user, nullptr, stop.get_token()),
                 ql::Cancelled);
    EXPECT_FALSE(fs::exists(home / "Library"));
    // The folder has to exist and be empty, so staging had already been set up when the stop was
    // noticed and was then cleared.
    EXPECT_TRUE(fs::is_empty(downloads / ".staging"));
}

// Uses no fixture, because the folders have to be made inside the lambda by the same unprivileged
// user who later writes to them and deletes them.
TEST(InstallerStaging, GoesEvenWhenTheBundleHoldsReadOnlyFolders) {
    // Root deletes whatever the permission bits say: this runs as a user.
    ql::test::asUnprivileged([] {
        ql::test::TempDir home, downloads, trash;
        ql::test::ScopedEnv xdg("XDG_DATA_HOME", (trash / "share").string());
        Shop shop;
        const fs::path src = shop.dir / "src-ro";
        // Signed before the folders become read-only, since signing writes into the bundle.
        sealedBundle(src / "Tess.vst3", "com.quellon.tess");
        // Mode 0555 still lets the folders be read and entered, so zipping works, but a plain user
        // cannot remove an entry from them until write permission is given back.
        for (const char* folder : {"Tess.vst3/Contents/MacOS", "Tess.vst3/Contents/Resources", "Tess.vst3/Contents"})
            ::chmod((src / folder).c_str(), 0555);
        fs::create_directories(shop.files);
        // Zipped here and not with Shop::zip, which would build the bundle itself and leave its
        // folders writable. The archive keeps the modes, so the unpacked bundle is read-only in
        // the same places.
        const auto zipped = ql::test::sh("cd " + ql::Sh::q(src.string()) + " && bsdtar -a -cf " +
                                         ql::Sh::q((shop.files / "Tess.zip").string()) + " Tess.vst3");
        ASSERT_EQ(zipped.status, 0) << zipped.out;
        Product p = product("tess", "com.quellon.tess", "Tess");
        give(p, Format::vst3, shop.artifactFor("Tess.zip", "zip"), "Tess.vst3");

        Installer::forSelfTest(home.path(), downloads.path(), shop.source()).install(p, {Format::vst3}, Scope::user,
                                                                                     nullptr);
        EXPECT_TRUE(fs::exists(home / "Library/Audio/Plug-Ins/VST3/Tess.vst3/Contents/Info.plist"));
        EXPECT_TRUE(fs::is_empty(downloads / ".staging"));
        // So that the temporary folders can go as well.
        ql::test::sh("chmod -R u+w " + ql::Sh::q(shop.dir.path().string()) + " " + ql::Sh::q(home.path().string()));
    });
}

TEST_F(InstallerTest, GroupsAreFetchedInFileNameOrder) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    // The archive that sorts last is given first, and its format is asked for first, so fetching
    // in file name order cannot be mistaken for fetching in the order of the request.
    give(p, Format::au, shop.zip("B-au.zip", {{"Tess.component", "com.quellon.tess"}}), "Tess.component");
    give(p, Format::vst3, shop.zip("A-vst3.zip", {{"Tess.vst3", "com.quellon.tess"}}), "Tess.vst3");
    Recorder rec;
    const auto r = installer(shop.source()).install(p, {Format::au, Format::vst3}, Scope::user, rec.fn());
    EXPECT_EQ(r.installed[0].extension(), ".component");  // kept format order
    std::vector<double> verifying;
    // Each archive reports its check once, and the fractions rise from 0.4 to 0.8 across the two.
    // The doubles are compared exactly, so a change in how progress is shared out has to be
    // carried over here.
    for (const auto& [phase, f] : rec.reports)
        if (phase == JobPhase::verifying()) verifying.push_back(f);
    EXPECT_EQ(verifying, (std::vector<double>{0.4, 0.8}));
    // The receipt's source is the file that sorts last.
    EXPECT_EQ(ql::ReceiptStore(downloads / "receipts.json").receipt("tess", Scope::user)->source, "B-au.zip");
}

// Looks at the text of the script without running it, so the real system paths in it are never
// touched. The apostrophe in the name is there to test the quoting.
TEST_F(InstallerTest, AllUsersScriptQuotesPathsAndRechecksWhatRootCopied) {
    const std::string script =
        Installer::installScript({{"/cache/a0/It's.vst3", "/Library/Audio/Plug-Ins/VST3/It's.vst3"}}, "com.quellon.x");
    std::vector<std::string> lines;
    // Collects the text in front of each newline. A last line without a newline would be left out
    // and would make the count below wrong.
    for (size_t s = 0, e; (e = script.find('\n', s)) != std::string::npos; s = e + 1) lines.push_back(script.substr(s, e - s));
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "set -e");
    EXPECT_EQ(lines[1], "umask 022");
    EXPECT_EQ(lines[2], "/bin/mkdir -p '/Library/Audio/Plug-Ins/VST3'");
    // A single quote cannot stand inside single quotes in the shell, so it becomes '\'': close the
    // quotes, add an escaped quote, open them again. The bundle is built under a second name
    // beside the destination, and what an earlier run left under that name is removed first.
    EXPECT_EQ(lines[3], "/bin/rm -rf '/Library/Audio/Plug-Ins/VST3/It'\\''s.vst3.qlcenter-new'");
    // Owner and group 0 are root, so that no ordinary user owns the installed files.
    EXPECT_NE(lines[5].find("-R 0:0 '/Library/Audio/Plug-Ins/VST3/It'\\''s.vst3.qlcenter-new'"), std::string::npos);
    // Takes write permission from group and others and clears the setuid and setgid bits, whatever
    // modes the bundle came with.
    EXPECT_NE(lines[6].find("go-w,ug-s"), std::string::npos);
    // With -x and -F the whole line has to equal the text and the dots are plain dots, so an
    // identifier such as com.quellon.xy does not pass for com.quellon.x.
    EXPECT_NE(lines[9].find("grep -qxF 'Identifier=com.quellon.x'"), std::string::npos);
    // The rename comes last, after the check of the identifier. As set -e ends the script at a
    // failing command, a bundle that does not pass stays under its temporary name and does not
    // reach the final one.
    EXPECT_EQ(lines[11], "/bin/mv '/Library/Audio/Plug-Ins/VST3/It'\\''s.vst3.qlcenter-new' "
                         "'/Library/Audio/Plug-Ins/VST3/It'\\''s.vst3'");
}

TEST_F(InstallerTest, ShippedProductsInstallForAllUsersAndComeOffAgain) {
    // The shipped catalogue's local files: M-Strip's Audio Unit comes in a package.
    const ql::Catalogue catalogue = ql::BundledCatalogueSource(fs::path(QL_SOURCE_DIR) / "resources/catalogue.json").load();
    const Product& mstrip = *catalogue.product("mstrip");
    const ql::LocalFileSource dist({{"dist", fs::path(QL_BINARY_DIR) / "dist/dist"}});
    const Installer inst = installer(dist);

    Recorder rec;
    // Root's part happens below the temporary system root set by the fixture, so the paths that
    // follow start there.
    const auto r = inst.install(mstrip, {Format::au, Format::vst3}, Scope::system, rec.fn());
    ASSERT_EQ(r.installed.size(), 2u);
    EXPECT_EQ(r.installed[0], systemRoot / "Library/Audio/Plug-Ins/Components/M-Strip.component");
    EXPECT_TRUE(r.trashed.empty());
    EXPECT_EQ(rec.phases().back(), "Done");
    for (const auto& b : r.installed) {
        EXPECT_TRUE(fs::exists(b / "Contents/Info.plist"));
        // The name the copy was built under has to be gone once the bundle is in place.
        EXPECT_FALSE(fs::exists(fs::path(b.string() + ".qlcenter-new")));
    }
    // The scan shows that the installer finds its own work again by looking at the folders, with
    // the catalogue telling which bundle belongs to which product.
    const auto found = inst.scanner().byProduct(catalogue);
    ASSERT_TRUE(found.known.count("mstrip"));
    EXPECT_EQ(found.known.at("mstrip").version(), "1.0.0");

    const auto plan = inst.plan(mstrip, {Format::au, Format::vst3}, Scope::system);
    ASSERT_EQ(plan.items.size(), 2u);
    // This reason comes from the receipt that the install wrote.
    EXPECT_EQ(plan.items[0].why, "Installed by the Center");
    const auto removed = inst.remove(plan, mstrip, false);
    EXPECT_EQ(removed.removed.size(), 2u);
    EXPECT_TRUE(removed.auTouched);
    EXPECT_FALSE(fs::exists(r.installed[0]));
    // With both bundles gone the receipt goes too, or later plans would still list the product as
    // installed.
    EXPECT_FALSE(ql::ReceiptStore(downloads / "receipts.json").receipt("mstrip", Scope::system));
    EXPECT_NE(ql::Log::tail(1).back().find("removed mstrip system 2 bundle(s)"), std::string::npos);
}

TEST_F(InstallerTest, RemovalPlanReasonsStaleRecordsAndPresets) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    const auto a = shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}, {"Tess.component", "com.quellon.tess"}});
    give(p, Format::vst3, a, "Tess.vst3");
    give(p, Format::au, a, "Tess.component");
    const Installer inst = installer(shop.source());
    inst.install(p, {Format::vst3, Format::au}, Scope::user, nullptr);

    // The Audio Unit went away by hand; a stray copy lies in Applications.
    fs::remove_all(home / "Library/Audio/Plug-Ins/Components/Tess.component");
    sealedBundle(home / "Library/Audio/Plug-Ins/VST3/Tess Copy.vst3", "com.quellon.tess");
    // Three files are written but the plan below counts two presets: .DS_Store is not counted.
    for (const char* name : {"a.preset", "b.preset", ".DS_Store"})
        ql::test::writeFile(home / "Library/Audio/Presets/Quellon/Tess" / name, "x");

    const auto plan = inst.plan(p, {Format::vst3, Format::au}, Scope::user);
    // One item comes from the receipt and one from searching the folder. The stray copy is
    // recognised by its identifier, since its file name differs.
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].why, "Installed by the Center");
    EXPECT_EQ(plan.items[1].why, "Found in the plug-in folder");
    EXPECT_EQ(plan.items[1].url.filename(), "Tess Copy.vst3");
    // The receipt still names the Audio Unit, but nothing is there any more, so it is reported as
    // stale and is not offered for removal.
    ASSERT_EQ(plan.stale.size(), 1u);
    EXPECT_NE(plan.stale[0].find("Tess.component"), std::string::npos);
    EXPECT_EQ(plan.presetCount, 2);
    EXPECT_TRUE(plan.pkgs().empty());

    // Only vst3 asked: the Audio Unit entry is neither an item nor stale.
    EXPECT_TRUE(inst.plan(p, {Format::vst3}, Scope::user).stale.empty());

    // The last argument asks for the presets to go as well. The three trashed entries are the two
    // VST3 bundles and the preset folder, which goes as one piece with .DS_Store inside.
    const auto r = inst.remove(plan, p, true);
    EXPECT_EQ(r.removed.size(), 2u);
    EXPECT_EQ(r.trashed.size(), 3u);
    EXPECT_TRUE(r.presetsTrashed);
    EXPECT_FALSE(fs::exists(home / "Library/Audio/Presets/Quellon/Tess"));
    EXPECT_FALSE(ql::ReceiptStore(downloads / "receipts.json").receipt("tess", Scope::user));
}

TEST_F(InstallerTest, RemoveRefusesABundleThatChangedHands) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}}), "Tess.vst3");
    const Installer inst = installer(shop.source());
    inst.install(p, {Format::vst3}, Scope::user, nullptr);
    // The plan is made while the right bundle is in place, and the bundle is swapped afterwards.
    // This shows that remove looks at the bundle again and does not rely on what the plan found.
    const auto plan = inst.plan(p, {Format::vst3}, Scope::user);
    const fs::path dest = home / "Library/Audio/Plug-Ins/VST3/Tess.vst3";
    fs::remove_all(dest);
    sealedBundle(dest, "com.other.tess");
    EXPECT_EQ(failure([&] { inst.remove(plan, p, false); }), dest.string() + " is no longer Tess, so nothing was removed.");
    EXPECT_TRUE(fs::exists(dest));
}

TEST_F(InstallerTest, AllUsersRemovalAcceptsOnlyBundlesInTheSystemFolders) {
    Product p = product("tess", "com.quellon.tess", "Tess");
    // A source without roots is enough here, as planning and removing fetch nothing.
    const Installer inst = installer(ql::LocalFileSource(std::map<std::string, fs::path>{}));
    // A receipt edited to point root at a folder elsewhere.
    const fs::path elsewhere = sealedBundle(home / "Precious.vst3", "com.quellon.tess");
    // The receipt is saved directly, with no install behind it. Identifier and seal of the bundle
    // are in order, so its place outside the system folders is what leads to the refusal.
    inst.receipts.save({ql::Receipt{"tess", Scope::system, "1", {{elsewhere.string(), Format::vst3, "com.quellon.tess", "1"}},
                                    "s", "h", std::chrono::system_clock::now()}});
    const auto plan = inst.plan(p, {Format::vst3}, Scope::system);
    // The plan still lists the bundle: the place is judged when it is removed, not when it is
    // planned.
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(failure([&] { inst.remove(plan, p, false); }),
              elsewhere.string() + " is no longer Tess, so nothing was removed.");
    EXPECT_TRUE(fs::exists(elsewhere));
}

TEST_F(InstallerTest, AllUsersRemovalDeletesThePlaceItChecked) {
    Product p = product("tess", "com.quellon.tess", "Tess");
    const Installer inst = installer(ql::LocalFileSource(std::map<std::string, fs::path>{}));
    const fs::path folder = systemRoot / "Library/Audio/Plug-Ins/VST3";
    const fs::path inPlace = sealedBundle(folder / "Tess.vst3", "com.quellon.tess");
    // A link in the system folder that leads out of it, and a receipt path
    // that goes through it and back up: lexically it names the bundle in place.
    fs::create_directories(home / "deep");
    // The two readings of the receipt path part here. As text, VST3/away/../Tess.vst3 shortens to
    // VST3/Tess.vst3. On disk, away leads to home/deep, whose parent is home, so the same path
    // ends at home/Tess.vst3.
    fs::create_directory_symlink(home / "deep", folder / "away");
    // Has the same identifier and a seal of its own, so a check of identity alone could not tell
    // it from the bundle in the system folder.
    const fs::path outside = sealedBundle(home / "Tess.vst3", "com.quellon.tess");
    const std::string crooked = (folder / "away/../Tess.vst3").string();
    inst.receipts.save({ql::Receipt{"tess", Scope::system, "1", {{crooked, Format::vst3, "com.quellon.tess", "1"}}, "s",
                                    "h", std::chrono::system_clock::now()}});

    // The path that was checked and the path that is deleted have to be the same one. Checking the
    // shortened text and deleting the path as written would remove the bundle in home.
    inst.remove(inst.plan(p, {Format::vst3}, Scope::system), p, false);
    EXPECT_FALSE(fs::exists(inPlace));
    EXPECT_TRUE(fs::exists(outside / "Contents/Info.plist")) << "root removed a bundle outside the system folder";
}

TEST_F(InstallerTest, PackageIsForgottenOnlyWhenAllItsBundlesGo) {
    Product p = product("tess", "com.quellon.tess", "Tess");
    const Installer inst = installer(ql::LocalFileSource(std::map<std::string, fs::path>{}));
    const fs::path vst = sealedBundle(systemRoot / "Library/Audio/Plug-Ins/VST3/Tess.vst3", "com.quellon.tess");
    sealedBundle(systemRoot / "Library/Audio/Plug-Ins/Components/Tess.component", "com.quellon.tess");
    const fs::path db = systemRoot / "private/var/db/receipts";
    // The package's record is written by hand in two files: the plist names the package, and the
    // .bom lists its paths, one to a line and relative to the system root.
    ql::test::writeFile(db / "com.quellon.tess.plist",
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PackageIdentifier</key>"
                        "<string>com.quellon.tess</string></dict></plist>");
    ql::test::writeFile(db / "com.quellon.tess.bom",
                        "Library/Audio/Plug-Ins/Components/Tess.component\nLibrary/Audio/Plug-Ins/VST3/Tess.vst3\n");

    // Only VST3 is asked for, so there is a single item although the package holds two bundles.
    // The item still names its package, which lets remove decide whether the record can go.
    const auto vstOnly = inst.plan(p, {Format::vst3}, Scope::system);
    ASSERT_EQ(vstOnly.items.size(), 1u);
    EXPECT_EQ(vstOnly.items[0].why, "Installed by the QL installer package (com.quellon.tess)");
    EXPECT_EQ(vstOnly.pkgs(), std::vector<std::string>{"com.quellon.tess"});
    inst.remove(vstOnly, p, false);
    EXPECT_FALSE(fs::exists(vst));
    EXPECT_TRUE(fs::exists(db / "com.quellon.tess.plist")) << "the Audio Unit of the package is still there";

    // A new plan is needed because the first one covered VST3 alone. After this removal no bundle
    // of the package is left on disk, so its record goes as well.
    inst.remove(inst.plan(p, {Format::au}, Scope::system), p, false);
    EXPECT_FALSE(fs::exists(db / "com.quellon.tess.plist"));
}

TEST_F(InstallerTest, APackageGoesWithABundleThatHoldsABundleOfItsOwn) {
    Product p = product("tess", "com.quellon.tess", "Tess");
    const Installer inst = installer(ql::LocalFileSource(std::map<std::string, fs::path>{}));
    const fs::path app = sealedBundle(systemRoot / "Applications/Tess.app", "com.quellon.tess");
    // The helper has an identifier of its own and lies inside the app, so the package lists a
    // second bundle that is not an item of the plan.
    ql::test::makeBundle(app / "Contents/Library/LoginItems/Tess Helper.app", "com.quellon.tess.helper");
    const fs::path db = systemRoot / "private/var/db/receipts";
    ql::test::writeFile(db / "com.quellon.tess.plist",
                        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>PackageIdentifier</key>"
                        "<string>com.quellon.tess</string></dict></plist>");
    // The list names the helper and files inside both bundles. If the helper counted as a bundle
    // that stays behind, the package would not be forgotten.
    ql::test::writeFile(db / "com.quellon.tess.bom",
                        "Applications/Tess.app\nApplications/Tess.app/Contents\nApplications/Tess.app/Contents/Info.plist\n"
                        "Applications/Tess.app/Contents/Library/LoginItems/Tess Helper.app\n"
                        "Applications/Tess.app/Contents/Library/LoginItems/Tess Helper.app/Contents/Info.plist\n");

    const auto plan = inst.plan(p, {Format::app}, Scope::system);
    ASSERT_EQ(plan.items.size(), 1u);
    EXPECT_EQ(plan.pkgs(), std::vector<std::string>{"com.quellon.tess"});
    inst.remove(plan, p, false);
    EXPECT_FALSE(fs::exists(app));
    EXPECT_FALSE(fs::exists(db / "com.quellon.tess.plist")) << "the helper inside the app went with it";
}

// uninstall takes no scope, and the log line shows that it worked for the user. A product that is
// present just in the system folder gives an empty result and not an error.
TEST_F(InstallerTest, UninstallOfASystemOnlyProductFindsNothingForTheUser) {
    Product p = product("tess", "com.quellon.tess", "Tess");
    const Installer inst = installer(ql::LocalFileSource(std::map<std::string, fs::path>{}));
    sealedBundle(systemRoot / "Library/Audio/Plug-Ins/VST3/Tess.vst3", "com.quellon.tess");
    const auto r = inst.uninstall(p, {Format::vst3});
    EXPECT_TRUE(r.removed.empty() && r.trashed.empty());
    EXPECT_NE(ql::Log::tail(1).back().find("removed tess user 0 bundle(s)"), std::string::npos);
}

TEST(InstallerRealHome, StandardisedHomeCompares) {
    ql::test::TempDir downloads;
    // This installer is bound to the real home folder, so the test compares paths and installs
    // nothing.
    Installer i = Installer::forCommandLine(downloads.path());
    EXPECT_TRUE(i.isRealHome());
    // The added "./" makes a different fs::path for the same folder, so comparing the two as they
    // stand would say that they differ.
    i.home = ql::UserFolders::home() / "./";
    EXPECT_TRUE(i.isRealHome());
    i.home = downloads.path();
    EXPECT_FALSE(i.isRealHome());
}

// --- Crashes, kills, failures and other Centers on the way -------------------

namespace {

using ql::test::present;

// Has to stay relative: joining an absolute path to home would drop home and point at the real
// folder.
const fs::path kVst3 = "Library/Audio/Plug-Ins/VST3";

// Two versions of one product, each in a zip of its own, the bundle heavy
// enough that copying it takes a moment.
struct TwoVersions {
    // Must come before the products, since the constructor fills them by way of versionOf, which
    // writes into this shop.
    Shop shop;
    Product v1, v2;
    TwoVersions() {
        v1 = versionOf("1.0.0");
        v2 = versionOf("2.0.0");
    }
    Product versionOf(const std::string& version) {
        const fs::path src = shop.dir / ("src-" + version) / "Tess.vst3";
        ql::test::makeBundle(src, "com.quellon.tess", versionPlist(version));
        // 4 << 20 is 4194304 bytes, or 4 MiB.
        ql::test::writeFile(src / "Contents/Resources/samples.bin", ql::test::seededBytes(4 << 20));
        // Each of the 200 files holds the version as text, so a bundle mixed from both versions
        // has files that do not match its signature and fails the check in wholeVersionAt.
        for (int i = 0; i < 200; ++i)
            ql::test::writeFile(src / "Contents/Resources/Presets" / ("p" + std::to_string(i) + ".txt"), version);
        // Signed after the last file is written, so that the seal covers the samples and the
        // presets too.
        ql::CodeSeal::sign(src);
        const std::string file = "Tess-" + version + ".zip";
        fs::create_directories(shop.files);
        const auto r = ql::test::sh("cd " + ql::Sh::q(src.parent_path().string()) + " && bsdtar -a -cf " +
                                    ql::Sh::q((shop.files / file).string()) + " Tess.vst3");
        EXPECT_EQ(r.status, 0) << r.out;
        Product p = product("tess", "com.quellon.tess", "Tess");
        p.latest = version;
        give(p, Format::vst3, shop.artifactFor(file, "zip"), "Tess.vst3");
        return p;
    }
};

// What is at the destination: the version of a whole, sealed bundle, or why not.
std::string wholeVersionAt(const fs::path& dest) {
    // The seal is checked before the version is read, so a version comes back just for a bundle
    // that passed. The first fault becomes part of the text and shows up in the message of a
    // failed test.
    const auto faults = ql::CodeSeal::verify(dest, true);
    if (!faults.empty()) return "broken: " + faults.front();
    const auto info = ql::Scanner::info(dest);
    return info ? info->version : "no Info.plist";
}

// The error code keeps a missing folder from throwing, so it gives the same empty list as a folder
// with nothing in it. The names are sorted because a directory is read in no fixed order.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// The staged bundle of the running install, found from inside it.
fs::path stagedBundle(const fs::path& downloads) {
    // Searches all levels, so the tests need not know the name of the running install's own
    // folder. The result is an empty path when no such bundle is staged.
    for (const auto& e : fs::recursive_directory_iterator(downloads / ".staging"))
        if (e.path().filename() == "Tess.vst3") return e.path();
    return {};
}

// Two versions to install into a home, download folder and Trash of its own.
struct OwnInstall {
    // The order counts here: xdg needs trash, and inst needs the folders and the product. The
    // tests below also unpack the members by position, so a new member means changing them too.
    ql::test::TempDir home, downloads, trash;
    ql::test::ScopedEnv xdg{"XDG_DATA_HOME", (trash / "share").string()};
    TwoVersions product;
    Installer inst = Installer::forSelfTest(home.path(), downloads.path(), product.shop.source());
};

// The staged bundle's top folder made read-only: it cannot leave its folder
// in one step (its link to the folder above could not change), so it is copied.
void mustBeCopied(const fs::path& staged) { ::chmod(staged.c_str(), 0555); }

// Placing that fails half-way (here: a file of the bundle that cannot be
// read, the bundle moved or copied beside its destination) leaves the old
// copy where it was, complete, and nothing beside it.
TEST(InstallerUserCopy, ACopyThatFailsLeavesTheOldCopyInPlace) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "moved");
        // Runs as a plain user because root could read the file and change the folder whatever
        // their modes say, and nothing would fail.
        ql::test::asUnprivileged([copied] {
            OwnInstall own;
            auto& [home, downloads, trash, xdg, product, inst] = own;
            inst.install(product.v1, {Format::vst3}, Scope::user, nullptr);
            const fs::path dest = home / kVst3 / "Tess.vst3";
            ASSERT_EQ(wholeVersionAt(dest), "1.0.0");

            // Once everything is checked, a file of the staged bundle becomes unreadable.
            auto spoil = [&](const JobPhase& phase, double) {
                // This phase is reported after the checksum and the signature were checked and
                // before the bundle is placed, so damage done here is met by the placing itself.
                if (phase.text() != "Installing") return;
                for (const auto& e : fs::recursive_directory_iterator(downloads / ".staging"))
                    if (e.path().filename() == "samples.bin") ::chmod(e.path().c_str(), 0);
                if (copied) mustBeCopied(stagedBundle(downloads.path()));
            };
            const std::string got = failure([&] { inst.install(product.v2, {Format::vst3}, Scope::user, spoil); });
            // Only the start is compared, as the rest of the sentence gives the reason for the
            // failure.
            EXPECT_TRUE(got.starts_with("Copying Tess.vst3 failed: ")) << got;
            EXPECT_EQ(wholeVersionAt(dest), "1.0.0");
            EXPECT_EQ(namesIn(home / kVst3), std::vector<std::string>{"Tess.vst3"});
            // The old copy must not go to the Trash until the new one is ready, so after a failure
            // the Trash has nothing in it.
            EXPECT_TRUE(namesIn(trash / "share/Trash/files").empty());
            EXPECT_TRUE(namesIn(downloads / ".staging").empty());
        });
    }
}

// The staged bundle goes beside its destination in one step where it can,
// and is copied where it cannot; either way the bundle in place is whole and
// the staging folder empty.
TEST(InstallerUserCopy, TheStagedBundleMovesWhereItCanAndIsCopiedElsewhere) {
    for (const bool copied : {false, true}) {
        SCOPED_TRACE(copied ? "copied" : "moved");
        ql::test::asUnprivileged([copied] {
            OwnInstall own;
            auto& [home, downloads, trash, xdg, product, inst] = own;
            // Zero means that the staged file was not seen. It is asserted further down, since
            // comparing inodes would prove nothing without it.
            ino_t stagedFile = 0;
            auto watch = [&](const JobPhase& phase, double) {
                if (phase.text() != "Installing") return;
                const fs::path staged = stagedBundle(downloads.path());
                struct stat st {};
                // A rename keeps the inode of a file and a copy gets a new one, so the number
                // noted before placing tells afterwards which of the two took place.
                if (::stat((staged / "Contents/Resources/samples.bin").c_str(), &st) == 0) stagedFile = st.st_ino;
                if (copied) mustBeCopied(staged);
            };
            inst.install(product.v1, {Format::vst3}, Scope::user, watch);
            const fs::path dest = home / kVst3 / "Tess.vst3";
            EXPECT_EQ(wholeVersionAt(dest), "1.0.0");
            struct stat st {};
            ASSERT_EQ(::stat((dest / "Contents/Resources/samples.bin").c_str(), &st), 0);
            ASSERT_NE(stagedFile, 0u);
            // The inodes have to be equal when the bundle was moved and different when it was
            // copied, so one comparison serves both runs.
            EXPECT_EQ(st.st_ino == stagedFile, !copied);
            EXPECT_EQ(namesIn(home / kVst3), std::vector<std::string>{"Tess.vst3"});
            EXPECT_TRUE(namesIn(downloads / ".staging").empty());
            ::chmod(dest.c_str(), 0755);  // so that the temporary folder can go
        });
    }
}

// The whole process group killed at each phase of an install over an older
// copy, and at moments during the copy: the destination holds the old bundle
// or the new one, whole, and the next install clears up what was left.
TEST(InstallerUserCopy, AKillAtAnyPhaseLeavesTheOldOrTheNewBundleWhole) {
    ql::test::TempDir home, downloads, trash;
    ql::test::ScopedEnv xdg("XDG_DATA_HOME", (trash / "share").string());
    TwoVersions product;
    const Installer inst = Installer::forSelfTest(home.path(), downloads.path(), product.shop.source());
    const fs::path dest = home / kVst3 / "Tess.vst3";
    fs::path fresh = dest;
    // Uses += because / would add a folder level. The result is Tess.vst3.qlcenter-new beside the
    // destination, and its appearing is the sign that the copy has begun.
    fresh += ".qlcenter-new";

    struct Moment {
        std::string phase;  // killed from inside at this report, or empty:
        int afterCopyStartsMs = -1;  // killed from outside this long after the copy appears
    };
    std::vector<Moment> moments;
    // Six moments that name a phase; the delay stays at -1 and is not used for them.
    for (const char* phase : {"Downloading", "Checking the download", "Unpacking", "Checking signature", "Installing",
                              "Done"})
        moments.push_back({phase});
    // Five more moments with an empty phase. The delays are spread out because the speed of the
    // copy differs from machine to machine.
    for (int ms : {0, 2, 6, 15, 40}) moments.push_back({"", ms});

    for (const Moment& m : moments) {
        SCOPED_TRACE(m.phase.empty() ? std::to_string(m.afterCopyStartsMs) + " ms into the copy" : m.phase);
        // Brings the destination back to version 1.0.0, since the round before ended with 2.0.0 in
        // place.
        inst.install(product.v1, {Format::vst3}, Scope::user, nullptr);
        ASSERT_EQ(wholeVersionAt(dest), "1.0.0");

        // Output still in the buffers would be copied into the child, which could then print it a
        // second time.
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Child and parent both call setpgid, so the group exists whichever of them runs first.
        // The later kills then reach the install and the processes it started, but not the test
        // run.
        if (pid == 0) {
            ::setpgid(0, 0);
            // The child must leave through _exit in every case. Returning or letting an exception
            // out would carry on with the tests in a second process and delete the temporary
            // folders that the parent still uses.
            try {
                inst.install(product.v2, {Format::vst3}, Scope::user, [&](const JobPhase& p, double) {
                    // Process id 0 means the caller's own group. For a timed moment the phase is
                    // empty and matches no report, so the child runs on until the parent kills it.
                    if (p.text() == m.phase) ::kill(0, SIGKILL);
                });
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        ::setpgid(pid, pid);
        if (!m.phase.empty()) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // The child has to have died by the signal. A normal exit, with 0 or 2, means that the
            // phase was not reached.
            EXPECT_TRUE(WIFSIGNALED(status)) << "the install ended before its phase: " << status;
        } else {
            // Polls for the copy for up to 30 seconds. The child is killed and reaped even if the
            // copy does not appear, so that no process is left behind, and the failure is reported
            // afterwards.
            const bool started = ql::test::waitUntil([&] { return present(fresh); }, std::chrono::seconds(30));
            std::this_thread::sleep_for(std::chrono::milliseconds(m.afterCopyStartsMs));
            ::kill(-pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
            EXPECT_TRUE(started);
        }
        const std::string there = wholeVersionAt(dest);
        // Either version is right, as a kill can fall before or after the swap. What may not
        // happen is a broken bundle or none.
        EXPECT_TRUE(there == "1.0.0" || there == "2.0.0") << there;

        // The next install finds nothing in its way and leaves nothing behind.
        inst.install(product.v2, {Format::vst3}, Scope::user, nullptr);
        EXPECT_EQ(wholeVersionAt(dest), "2.0.0");
        EXPECT_EQ(namesIn(home / kVst3), std::vector<std::string>{"Tess.vst3"});
        // The message after << is built only when the check fails, so front() is called only on a
        // list that has an entry.
        EXPECT_TRUE(namesIn(downloads / ".staging").empty()) << namesIn(downloads / ".staging").front();
        EXPECT_TRUE(namesIn(downloads / ".local").empty());
    }
}

// A staging folder is locked while its install runs: the next install clears
// away the ones nobody holds (a killed install's) and leaves the others be.
TEST_F(InstallerTest, AbandonedStagingIsClearedAndAHeldOneIsLeftAlone) {
    Shop shop;
    Product p = product("tess", "com.quellon.tess", "Tess");
    give(p, Format::vst3, shop.zip("Tess.zip", {{"Tess.vst3", "com.quellon.tess"}}), "Tess.vst3");
    const fs::path staging = downloads / ".staging";
    // Nobody holds a lock on this folder, as after a killed install. Its Contents folder is
    // read-only too, so clearing has to make it writable before it can delete the file inside.
    ql::test::writeFile(staging / "ABANDONED/a0/Tess.vst3/Contents/Info.plist", "left by a killed install");
    ::chmod((staging / "ABANDONED/a0/Tess.vst3/Contents").c_str(), 0555);
    fs::create_directories(staging / "RUNNING/a0");
    // The lock has to be held until the end of the test, so the result is kept in a variable; it
    // is what sets RUNNING apart from ABANDONED.
    const auto held = ql::FileLock::tryFolder(staging / "RUNNING");
    ASSERT_TRUE(held);

    installer(shop.source()).install(p, {Format::vst3}, Scope::user, nullptr);
    EXPECT_EQ(namesIn(staging), std::vector<std::string>{"RUNNING"});
}

// Two Centers installing the same product at once take turns: the second
// waits for the first to finish, and both succeed.
TEST_F(InstallerTest, TwoCentersInstallingOneProductTakeTurns) {
    TwoVersions product;
    const Installer inst = installer(product.shop.source());
    // Marker files carry messages between the processes, and their times show the order of events.
    // They lie in downloads, so they do not disturb the listings of the home folder.
    const fs::path marks = downloads / "marks";
    fs::create_directories(marks);
    auto mark = [&](const std::string& name) { ql::test::writeFile(marks / name, ""); };

    std::fflush(nullptr);
    std::vector<pid_t> children;
    for (const std::string who : {"a", "b"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // b starts once a is in the middle of its install, so the two are sure to overlap.
            if (who == "b") ql::test::waitUntil([&] { return present(marks / "a-installing"); });
            int code = 0;
            try {
                inst.install(product.v2, {Format::vst3}, Scope::user, [&](const JobPhase& p, double) {
                    if (p.text() == "Downloading") mark(who + "-started");
                    if (p.text() == "Installing" && who == "a") {
                        mark("a-installing");
                        // Holds a inside its install for 300 ms, long enough for b to arrive and
                        // have to wait.
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    }
                });
                mark(who + "-done");
            } catch (const std::exception& e) {
                // A failed install is told on stderr and by the exit code, because the parent
                // cannot see test results recorded in a child.
                std::fprintf(stderr, "%s: %s\n", who.c_str(), e.what());
                code = 1;
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    // Both children are collected before anything is checked, so the files and times below are
    // final.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "an install failed; see above";
    }
    // b began fetching only once a had finished.
    EXPECT_FALSE(present(marks / "b-started") && present(marks / "a-done") &&
                 fs::last_write_time(marks / "b-started") < fs::last_write_time(marks / "a-done"));
    EXPECT_TRUE(present(marks / "b-done"));
    EXPECT_EQ(wholeVersionAt(home / kVst3 / "Tess.vst3"), "2.0.0");
    EXPECT_EQ(namesIn(home / kVst3), std::vector<std::string>{"Tess.vst3"});
    // a found nothing at the destination and trashed nothing; b then replaced a's copy, which
    // gives exactly one entry.
    EXPECT_EQ(namesIn(trash / "share/Trash/files").size(), 1u) << "the second install trashed the first one's copy";
}
