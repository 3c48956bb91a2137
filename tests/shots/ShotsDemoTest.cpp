#include <gtest/gtest.h>

#include "core/BundledCatalogueSource.h"
#include "tools/ShotsDemo.h"

using ql::Shots::bumped;

namespace {

ql::InstalledProduct at(const std::string& version) {
    return ql::InstalledProduct{{ql::InstalledBundle{"/x/Y.vst3", "com.quellon.y", version, ql::Format::vst3,
                                                     ql::InstalledBundle::Scope::user}}};
}

}  // namespace

TEST(ShotsDemo, TheThirdPartGoesUpByOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"2.1", "2.1.1"},   {"1.4.2", "1.4.3"}, {"3.0.0.7", "3.0.1.7"}, {"7", "7.0.1"},
        {"", "0.0.1"},      {"1.x.9", "1.0.10"}, {"2.0-beta", "2.0.1"},
        {"1.2.9223372036854775807", "1.2.9223372036854775807"},
    };
    for (const auto& [installed, expected] : cases) EXPECT_EQ(bumped(installed), expected) << installed;
}

TEST(ShotsDemo, OnlyInstalledDemoProductsChange) {
    const ql::Catalogue shipped = ql::BundledCatalogueSource().load();
    const auto* solstice = shipped.product("solstice");
    const auto* tessera = shipped.product("tessera");
    ASSERT_TRUE(solstice && tessera && shipped.product("cairn"));
    // mstrip is installed but no demo product; cairn is a demo product but not installed.
    const std::map<std::string, ql::InstalledProduct> installed = {
        {"solstice", at("2.1")}, {"tessera", at("1.0.0")}, {"mstrip", at("1.0.0")}};

    ql::Catalogue withNotes = shipped;
    for (auto& p : withNotes.products)
        if (p.id == "tessera") p.notes.clear();
    const ql::Catalogue demo = ql::Shots::withDemoVersions(withNotes, installed);

    EXPECT_EQ(demo.product("solstice")->latest, "2.1.1");
    EXPECT_EQ(demo.product("solstice")->notes, solstice->notes);
    EXPECT_EQ(demo.product("tessera")->latest, "1.0.1");
    EXPECT_EQ(demo.product("tessera")->notes, std::vector<std::string>{"Sample release note (demo shot)."});
    EXPECT_EQ(demo.product("cairn")->latest, shipped.product("cairn")->latest);
    EXPECT_EQ(demo.product("mstrip")->latest, shipped.product("mstrip")->latest);
    EXPECT_EQ(demo.products.size(), shipped.products.size());
}
