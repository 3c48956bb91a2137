/*
 * Installs packages and zips from the mock service into temporary folders, then checks the bundles
 * on disk. Each test takes its product from the service's catalogue, and the fixture's Installer
 * downloads, unpacks and places it under a home or a system root that belongs to that test. The
 * mock process is shared by the whole suite, while the folders are new for each test.
 */
#include <gtest/gtest.h>

#include "MockService.h"
#include "core/ApiClient.h"
#include "engine/AnyFetcher.h"
#include "engine/Installer.h"
#include "platform/DirectRunner.h"
#include "platform/Sh.h"
#include "tests/platform/BundleFixture.h"

namespace fs = std::filesystem;
using ql::Format;
using ql::Installer;
using Scope = ql::InstalledBundle::Scope;

// The mock service's packages and zips, fetched through the download
// service and unpacked by our own tools: the two sides must agree on every
// format byte for byte.
class MockInstall : public ql::test::WithMock<> {
protected:

    ql::test::TempDir home, systemRoot, downloads, center;
    // Must stay below home: members are initialised in the order they are declared, and this one
    // reads home's path.
    ql::test::ScopedEnv xdg{"XDG_DATA_HOME", (home / ".local/share").string()};

    // Each call builds a new Installer over the same folders, so whatever a later one finds comes
    // from disk and not from memory.
    Installer installer() const {
        auto api = std::make_shared<ql::ApiClient>(mock_->base(), "test-machine",
                                                   ql::SessionStore(ql::SecretFile(center / "session.json")));
        return Installer(home.path(), systemRoot.path(),
                         std::make_shared<ql::AnyFetcher>(ql::ServiceFetcher(api)), ql::DownloadCache(downloads.path()),
                         ql::ReceiptStore(downloads / "receipts.json"), std::make_shared<ql::DirectRunner>());
    }
};

TEST_F(MockInstall, PackageWithAllThreeFormatsForTheUser) {
    const ql::Catalogue catalogue = mock_->catalogue();
    const ql::Product* product = catalogue.product("selftest-pkg");
    ASSERT_NE(product, nullptr);
    // Results are expected in the order the formats are asked for, so index 2 below is the app.
    const auto r = installer().install(*product, {Format::vst3, Format::au, Format::app}, Scope::user, nullptr);
    ASSERT_EQ(r.installed.size(), 3u);
    EXPECT_EQ(r.installed[2], home / "Applications/QL Selftest Pkg.app");
    for (const auto& b : r.installed)
        EXPECT_EQ(ql::test::sh(ql::test::tool("codesign") + " --verify --deep --strict " + ql::Sh::q(b.string())).status, 0)
            << b;
    // A fresh Installer scans the folders, so the version compared here is read back from what was
    // installed.
    const auto found = installer().scanner().byProduct(catalogue);
    ASSERT_TRUE(found.known.count("selftest-pkg"));
    EXPECT_EQ(found.known.at("selftest-pkg").version(), product->latest);
}

TEST_F(MockInstall, ZipsForAllUsersThroughTheScript) {
    const ql::Catalogue catalogue = mock_->catalogue();
    const ql::Product* product = catalogue.product("mstrip");
    ASSERT_NE(product, nullptr);
    const Installer inst = installer();
    const auto r = inst.install(*product, {Format::au, Format::vst3}, Scope::system, nullptr);
    ASSERT_EQ(r.installed.size(), 2u);
    // The component comes first because Format::au is asked for first, the reverse of the test
    // above.
    EXPECT_EQ(r.installed[0], systemRoot / "Library/Audio/Plug-Ins/Components/M-Strip.component");
    EXPECT_TRUE(r.auTouched);
    // The second install replaces in place, through the same script.
    const auto again = inst.install(*product, {Format::au}, Scope::system, nullptr);
    EXPECT_TRUE(again.trashed.empty());
    EXPECT_TRUE(fs::exists(r.installed[0] / "Contents/Info.plist"));
    // The ".qlcenter-new" name beside the bundle must be gone once the replacement is in place.
    EXPECT_FALSE(fs::exists(fs::path(r.installed[0].string() + ".qlcenter-new")));
    const auto gone = inst.remove(inst.plan(*product, {Format::au, Format::vst3}, Scope::system), *product, false);
    EXPECT_EQ(gone.removed.size(), 2u);
    EXPECT_FALSE(fs::exists(r.installed[0]));
}
