/*
 * Checks how Scanner turns folders on disk into InstalledBundle values and how InstalledProduct
 * sums up a group of them. The helpers write small bundles, each a folder with
 * Contents/Info.plist, below temporary roots that stand in for the user and system ones. scan
 * walks the roots and reads the property lists; byProduct then sorts the bundles under catalogue
 * products or into the unknown list. The InstalledProduct tests build their lists by hand, because
 * the order of the bundles affects some results.
 */
#include <gtest/gtest.h>

#include "TestEnv.h"
#include "engine/Scanner.h"

namespace fs = std::filesystem;
using ql::Format;
using ql::InstalledBundle;
using ql::InstalledProduct;
using ql::Scanner;
using Scope = ql::InstalledBundle::Scope;

namespace {

// Keys and values go in unescaped, so callers must pass text without XML special characters such
// as an ampersand.
std::string plist(const std::map<std::string, std::string>& keys) {
    std::string body;
    for (const auto& [k, v] : keys) body += "<key>" + k + "</key><string>" + v + "</string>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

fs::path makeBundle(const fs::path& at, const std::map<std::string, std::string>& keys) {
    ql::test::writeFile(at / "Contents/Info.plist", plist(keys));
    return at;
}

fs::path bundle(const fs::path& at, const std::string& id, const std::string& version = "1.0.0") {
    return makeBundle(at, {{"CFBundleIdentifier", id}, {"CFBundleShortVersionString", version}});
}

// Keeps the given order and any repeated bundle id, on which the first-claim test depends.
ql::Catalogue catalogue(std::vector<std::pair<std::string, std::string>> idAndBundle) {
    ql::Catalogue c;
    for (auto& [id, bundleId] : idAndBundle) {
        ql::Product p;
        p.id = id;
        p.bundleId = bundleId;
        c.products.push_back(p);
    }
    return c;
}

const fs::path vst3 = "Library/Audio/Plug-Ins/VST3";
const fs::path comps = "Library/Audio/Plug-Ins/Components";

}  // namespace

TEST(Scanner, FindsOnlyTheMakersBundlesInTheRightPlaces) {
    ql::test::TempDir home;
    // The extension is matched without regard to case, but the id in the next line is not:
    // COM.QUELLON.loud is missing from the five bundles expected below.
    bundle(home / vst3 / "Tessera.VST3", "com.quellon.tessera", "2.0");
    bundle(home / vst3 / "Loud.vst3", "COM.QUELLON.loud");
    bundle(home / vst3 / "Other.vst3", "com.other.x");
    bundle(home / vst3 / "Misplaced.component", "com.quellon.misplaced");
    // The app with exactly this id is left out, while com.quellon.centerhelper, which merely
    // starts with it, must be found.
    bundle(home / "Applications/Quellon Center.app", "com.quellon.center");
    bundle(home / "Applications/Center Helper.app", "com.quellon.centerhelper");
    // The maker's own subfolder of Applications is searched too, one level further down than the
    // other apps.
    bundle(home / "Applications/Quellon/Keys.app", "com.quellon.keys");
    fs::create_directories(home / "Applications/Quellon/Empty.app");  // no Info.plist
    makeBundle(home / comps / "NoId.component", {{"CFBundleVersion", "3"}});
    ql::test::writeFile(home / vst3 / "Flat.vst3", "not a folder");
    // Without a short version string CFBundleVersion is used, giving 7; with neither, as in Bare,
    // the bundle is still listed, with an empty version.
    makeBundle(home / comps / "Build.component", {{"CFBundleIdentifier", "com.quellon.build"}, {"CFBundleVersion", "7"}});
    makeBundle(home / comps / "Bare.component", {{"CFBundleIdentifier", "com.quellon.bare"}});
    // Any maker's Info.plist nested far too deep is skipped, and the scan goes on.
    std::string nest;
    for (int i = 0; i < 100'000; ++i) nest += "<dict><key>k</key>";
    for (int i = 0; i < 100'000; ++i) nest += "</dict>";
    // The identifier stands before the deep part and would match, so leaving this bundle out shows
    // that the whole property list is refused. A plainly recursive reader could run out of stack
    // at 100,000 levels.
    ql::test::writeFile(home / vst3 / "Deep.vst3/Contents/Info.plist",
                        "<plist><dict><key>CFBundleIdentifier</key><string>com.quellon.deep</string>"
                        "<key>Deep</key>" + nest + "</dict></plist>");

    const auto found = Scanner(home.path(), std::nullopt).scan();
    std::map<std::string, InstalledBundle> byId;
    // emplace keeps the first bundle of an id and would hide a repeat, which is why the size is
    // checked on found.
    for (const auto& b : found) byId.emplace(b.bundleId, b);
    EXPECT_EQ(found.size(), 5u);
    ASSERT_TRUE(byId.count("com.quellon.tessera"));
    EXPECT_EQ(byId.at("com.quellon.tessera").format, Format::vst3);
    EXPECT_EQ(byId.at("com.quellon.tessera").version, "2.0");
    EXPECT_EQ(byId.at("com.quellon.tessera").name(), "Tessera");
    EXPECT_TRUE(byId.count("com.quellon.centerhelper"));
    EXPECT_TRUE(byId.count("com.quellon.keys"));
    EXPECT_EQ(byId.at("com.quellon.build").version, "7");
    EXPECT_EQ(byId.at("com.quellon.bare").version, "");
    EXPECT_FALSE(byId.count("com.quellon.center"));
    EXPECT_FALSE(byId.count("com.quellon.misplaced"));
    // Places in order: Components before VST3 before Applications.
    EXPECT_EQ(found.front().format, Format::au);
    EXPECT_EQ(found.back().format, Format::app);
}

TEST(Scanner, BinaryPlistAndScopes) {
    ql::test::TempDir home, sys;
    bundle(sys / vst3 / "Tessera.vst3", "com.quellon.tessera", "1.0");
    // A binary property list as the platform writes it.
    const unsigned char bplist[] = {
        0x62, 0x70, 0x6C, 0x69, 0x73, 0x74, 0x30, 0x30, 0xD1, 0x01, 0x02, 0x5F, 0x10, 0x12, 0x43, 0x46, 0x42,
        0x75, 0x6E, 0x64, 0x6C, 0x65, 0x49, 0x64, 0x65, 0x6E, 0x74, 0x69, 0x66, 0x69, 0x65, 0x72, 0x5F, 0x10,
        0x0F, 0x63, 0x6F, 0x6D, 0x2E, 0x71, 0x75, 0x65, 0x6C, 0x6C, 0x6F, 0x6E, 0x2E, 0x62, 0x69, 0x6E, 0x08,
        0x0B, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x32};
    // The length is given because the data contains zero bytes, at which a string built from the
    // pointer alone would end.
    ql::test::writeFile(home / comps / "Bin.component/Contents/Info.plist",
                        std::string(reinterpret_cast<const char*>(bplist), sizeof bplist));
    auto info = Scanner::info(home / comps / "Bin.component");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->id, "com.quellon.bin");

    const auto all = Scanner(home.path(), sys.path()).scan();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].scope, Scope::user);
    EXPECT_EQ(all[1].scope, Scope::system);
    // A missing user root still gives the system bundles.
    const auto sysOnly = Scanner(home / "missing", sys.path()).scan();
    ASSERT_EQ(sysOnly.size(), 1u);
    EXPECT_EQ(sysOnly[0].scope, Scope::system);
    // The same folder as both roots lists a bundle twice.
    EXPECT_EQ(Scanner(sys.path(), sys.path()).scan().size(), 2u);
}

TEST(Scanner, ByProductGroupsUnderTheFirstClaimingProduct) {
    ql::test::TempDir home;
    bundle(home / vst3 / "A.vst3", "com.quellon.a");
    bundle(home / comps / "A.component", "com.quellon.a");
    bundle(home / vst3 / "Stray.vst3", "com.quellon.stray");
    const auto result = Scanner(home.path(), std::nullopt)
                            .byProduct(catalogue({{"first", "com.quellon.a"}, {"second", "com.quellon.a"}}));
    // Both products claim com.quellon.a; the first in catalogue order gets both bundles, and the
    // second has no entry at all, not an empty one.
    ASSERT_EQ(result.known.size(), 1u);
    EXPECT_EQ(result.known.at("first").bundles.size(), 2u);
    ASSERT_EQ(result.unknown.size(), 1u);
    EXPECT_EQ(result.unknown[0].bundleId, "com.quellon.stray");
}

TEST(InstalledProduct, DerivedMembers) {
    const InstalledBundle sysVst{"/s/T.vst3", "com.quellon.t", "1.2", Format::vst3, Scope::system};
    const InstalledBundle userVst{"/u/T.vst3", "com.quellon.t", "1.2.0", Format::vst3, Scope::user};
    const InstalledBundle sysAu{"/s/T.component", "com.quellon.t", "1.10", Format::au, Scope::system};
    InstalledProduct p{{sysVst, userVst, sysAu}};
    // Versions compare by number, part by part: 10 is greater than 2, so 1.10 wins, where text
    // order would pick 1.2.0.
    EXPECT_EQ(p.version(), "1.10");
    // The system VST3 stands first in the list, yet the user's copy is preferred.
    EXPECT_EQ(p.bundle(Format::vst3)->url, "/u/T.vst3");
    EXPECT_EQ(p.bundle(Format::app), nullptr);
    // One user bundle among three is enough to make user the main scope; without any bundle it is
    // system, as checked below.
    EXPECT_EQ(p.mainScope(), Scope::user);
    EXPECT_EQ(p.scopes().size(), 2u);
    EXPECT_EQ(p.formats(Scope::system), (std::vector<Format>{Format::vst3, Format::au}));
    EXPECT_EQ(p.formats(Scope::user), (std::vector<Format>{Format::vst3}));

    // Equal versions spelled apart: the first found wins.
    EXPECT_EQ((InstalledProduct{{sysVst, userVst}}).version(), "1.2");

    const InstalledProduct empty;
    EXPECT_EQ(empty.version(), "");
    EXPECT_EQ(empty.lastChange(), ql::distantPast());
    EXPECT_EQ(empty.mainScope(), Scope::system);
    EXPECT_EQ(empty.bundle(Format::vst3), nullptr);
}

TEST(InstalledProduct, LastChangeIsTheNewestReadableDate) {
    ql::test::TempDir dir;
    const auto a = bundle(dir / "A.vst3", "com.quellon.a");
    const auto b = bundle(dir / "B.vst3", "com.quellon.a");
    // Sets the date of the bundle folder itself two days back, so the order doesn't hang on how
    // finely the file system keeps times.
    fs::last_write_time(a, fs::file_time_type::clock::now() - std::chrono::hours(48));
    const InstalledProduct p{{{a, "x", "1", Format::vst3, Scope::user},
                              {b, "x", "1", Format::vst3, Scope::user},
                              {dir / "gone.vst3", "x", "1", Format::vst3, Scope::user}}};
    // The newest date sits in the middle of the list, so taking the first or last entry would
    // fail. The missing bundle reads as distantPast and can't win.
    EXPECT_EQ(p.lastChange(), p.bundles[1].modified());
    EXPECT_GT(p.bundles[1].modified(), p.bundles[0].modified());
    EXPECT_EQ(p.bundles[2].modified(), ql::distantPast());
}
