/*
 * Checks what the library page shows for a given model: tabs, filters, sort orders, the two
 * product grids, the upgrade banner and the rescan message. A test stages the model by replacing
 * the catalogue or recording installed versions, then builds a page state with Lib::of() or calls
 * one of its static helpers. A state describes the model at the time of the call, so it is built
 * again after each change. Some tests use small made-up catalogues, others rely on ids and counts
 * of the shipped one.
 */
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "pages/logic/LibraryPageState.h"

namespace ql::test {

using Lib = LibraryPageState;

class LibraryPageTest : public CatalogueFixture {
protected:
    // Products made here have no files to download, so by status they differ only in what
    // install() records for them. Their latest version is 1.0.0, which makes 0.1 an update and 9.0
    // up to date.
    static Product make(std::string id, std::string name, std::string category = "Mixing") {
        Product p;
        p.id = std::move(id);
        p.name = std::move(name);
        p.category = std::move(category);
        p.kind = "flg";
        p.licence = "paid";
        p.latest = "1.0.0";
        return p;
    }
    // Replaces the whole catalogue, so the shipped products are gone for the rest of the test.
    void setProducts(std::vector<Product> products) {
        Catalogue c;
        c.products = std::move(products);
        m->setCatalogue(std::move(c));
    }
    std::vector<std::string> ids(const std::vector<Product>& list) {
        std::vector<std::string> out;
        for (const auto& p : list) out.push_back(p.id);
        return out;
    }
};

TEST_F(LibraryPageTest, EmptyCatalogueShowsZeroTabsAndTheEmptyText) {
    setProducts({});
    // Empty braces select the default filter, under which the "All" tab is current.
    const Lib s = Lib::of(*m, {});
    ASSERT_EQ(s.tabs.size(), 4u);
    for (const auto& t : s.tabs) EXPECT_EQ(t.count, 0u) << t.name;
    EXPECT_EQ(s.tabs[0].name, "All");
    EXPECT_TRUE(s.tabs[0].current);
    EXPECT_TRUE(s.grids.empty());
    EXPECT_TRUE(s.empty);
    EXPECT_FALSE(s.banner);
}

TEST_F(LibraryPageTest, CategoryMatchIsExactExceptForInstruments) {
    setProducts({make("a", "A", "Instruments · Keys"), make("b", "B", "Mixing Desk"), make("c", "C", "vocal"),
                 make("d", "D", "Vocal"), make("e", "E", "Instruments")});
    struct Case {
        const char* category;
        std::vector<std::string> ids;
    };
    // Only "Instruments" also takes a longer category such as "Instruments · Keys". "Mixing" does
    // not take "Mixing Desk", and "Vocal" does not take "vocal", since case counts.
    const Case cases[] = {{"Instruments", {"a", "e"}}, {"Mixing", {}}, {"Vocal", {"d"}}, {"All", {"a", "b", "c", "d", "e"}}};
    for (const Case& c : cases) {
        std::vector<std::string> got;
        for (const auto& p : m->products())
            if (Lib::pass(*m, {"All", c.category, "Name"}, p)) got.push_back(p.id);
        EXPECT_EQ(got, c.ids) << c.category;
    }
    // The tab counts stay those of the whole catalogue.
    EXPECT_EQ(Lib::of(*m, {"All", "Vocal", "Status"}).tabs[0].count, 5u);
}

TEST_F(LibraryPageTest, SortsAreStableAndByCodePoint) {
    setProducts({make("z", "Zed", "Space"), make("a", "alpha", "Mixing"), make("b1", "Beta", "Mixing"),
                 make("b2", "Beta", "Space"), make("c", "Cello", "Mixing")});
    // Upper-case letters have lower code points than lower-case ones, so "Zed" comes before
    // "alpha". The two products named "Beta" keep their catalogue order.
    EXPECT_EQ(ids(Lib::sorted(*m, "Name", m->products())), (std::vector<std::string>{"b1", "b2", "c", "z", "a"}));
    // Within a category the order is by name: Beta, Cello, alpha in Mixing, then Beta, Zed in
    // Space.
    EXPECT_EQ(ids(Lib::sorted(*m, "Category", m->products())), (std::vector<std::string>{"b1", "c", "a", "b2", "z"}));
    // Status: update, installed, downloadable (none here), then by name.
    install("c", "0.1");
    install("z", "9.0");
    // c at 0.1 has an update and leads, z at 9.0 is merely installed, and the other three follow
    // by name.
    EXPECT_EQ(ids(Lib::sorted(*m, "Status", m->products())), (std::vector<std::string>{"c", "z", "b1", "b2", "a"}));
}

TEST_F(LibraryPageTest, StatusPutsDownloadableBeforeTheRestInTheSecondGrid) {
    // The shipped catalogue: chorale has no files.
    const Lib s = Lib::of(*m, {"All", "Instruments", "Status"});
    // Nothing is installed, so the grid for this Mac is left out and the second grid comes first.
    ASSERT_EQ(s.grids.size(), 1u);
    EXPECT_EQ(s.grids[0].title, "More from the Larkspur family");
    EXPECT_EQ(s.grids[0].ids.back(), "chorale");
}

TEST_F(LibraryPageTest, FiltersSplitIntoTheTwoGrids) {
    install("squeeze-mini", "9.0");
    install("tessera", "0.1");
    struct Case {
        const char* filter;
        std::vector<std::string> titles;
        std::vector<std::string> mine;
    };
    // tessera at 0.1 has an update and so stands before squeeze-mini at 9.0. "Installed" and
    // "Updates" leave no second grid, and "Free" drops tessera and gives the second grid another
    // title.
    const Case cases[] = {
        {"All", {"On this Mac", "More from the Larkspur family"}, {"tessera", "squeeze-mini"}},
        {"Installed", {"On this Mac"}, {"tessera", "squeeze-mini"}},
        {"Updates", {"On this Mac"}, {"tessera"}},
        {"Free", {"On this Mac", "Not installed"}, {"squeeze-mini"}},
    };
    for (const Case& c : cases) {
        const Lib s = Lib::of(*m, {c.filter, "All", "Status"});
        std::vector<std::string> titles;
        for (const auto& g : s.grids) titles.push_back(g.title);
        EXPECT_EQ(titles, c.titles) << c.filter;
        EXPECT_EQ(s.grids[0].ids, c.mine) << c.filter;
        EXPECT_FALSE(s.empty);
    }
    const Lib counts = Lib::of(*m, {});
    EXPECT_EQ(counts.tabs[1].count, 2u);
    EXPECT_EQ(counts.tabs[2].count, 1u);
    // The 12 free products are a property of the shipped catalogue, so this number must follow
    // when its products change.
    EXPECT_EQ(counts.tabs[3].count, 12u);
    // The category narrows the result as well: the one product with an update is not in "Vocal".
    const Lib none = Lib::of(*m, {"Updates", "Vocal", "Status"});
    EXPECT_TRUE(none.grids.empty());
    EXPECT_TRUE(none.empty);
}

TEST_F(LibraryPageTest, UpgradeOfferTakesTheFirstMiniWithAKnownFullProduct) {
    EXPECT_FALSE(Lib::upgradeOffer(*m));
    // Walk in catalogue order: squeeze-mini comes before glow-mini.
    Catalogue c = m->catalogue();
    // The upgrade now names an id that is not in the catalogue, so squeeze-mini, though installed,
    // can give no offer.
    for (auto& p : c.products)
        if (p.id == "squeeze-mini") p.upgrade = "gone";
    m->setCatalogue(c);
    install("squeeze-mini", "9.0");
    EXPECT_FALSE(Lib::upgradeOffer(*m));
    install("glow-mini", "9.0");
    install("contour-mini", "9.0");
    // The search passes over squeeze-mini instead of ending there, and takes glow-mini although
    // contour-mini is installed too.
    const auto offer = Lib::upgradeOffer(*m);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->first.id, "glow-mini");
    EXPECT_EQ(offer->second.id, "glow");
    ASSERT_TRUE(Lib::of(*m, {}).banner);
    EXPECT_EQ(Lib::of(*m, {}).banner->fullId, "glow");
}

TEST_F(LibraryPageTest, BannerTexts) {
    Product mini = make("m", "Glow Mini");
    Product full = make("f", "Glow");
    full.bundleName = "Glow";
    full.tagline = "Warmth on tap.";
    full.presets = "120 starting points";
    full.price = 149;
    Lib::Banner b = Lib::bannerFor(mini, full);
    EXPECT_EQ(b.eyebrow, "Upgrade from Glow Mini");
    EXPECT_EQ(b.heading, "Warmth on tap.");
    EXPECT_EQ(b.sentence, "You have Glow Mini on this Mac. Glow is the full Flagship plugin it comes from, with "
                          "120 presets starting points.");
    EXPECT_EQ(b.button, "See Glow");
    EXPECT_EQ(b.price, "$149");
    // With no tagline the heading falls back to the product's name, and with no presets the
    // sentence loses its last clause.
    full.tagline.clear();
    full.presets.clear();
    b = Lib::bannerFor(mini, full);
    EXPECT_EQ(b.heading, "Glow");
    EXPECT_EQ(b.sentence, "You have Glow Mini on this Mac. Glow is the full Flagship plugin it comes from.");
}

TEST_F(LibraryPageTest, RescanSaysHowManyWereFoundAndOriginHasNoTipWithoutANote) {
    EXPECT_EQ(Lib::rescanText(1), "Rescanned: 1 Quellon products found on this Mac.");
    install("tessera", "9.0");
    // A rescan replaces the staged record with what is on disk, so tessera is no longer counted.
    Lib::rescan(*m);  // the private home holds nothing
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(*m->toast(), "Rescanned: 0 Quellon products found on this Mac.");
    m->setCatalogueNote(std::nullopt);
    const Lib s = Lib::of(*m, {});
    EXPECT_EQ(s.origin, "Built-in list");
    EXPECT_FALSE(s.originTip);
    m->setCatalogueNote("From the shop");
    EXPECT_EQ(Lib::of(*m, {}).originTip, "From the shop");
}

}  // namespace ql::test
