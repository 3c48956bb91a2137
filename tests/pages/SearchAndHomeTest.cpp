/*
 * Checks the plain state behind the search and home pages with no QML loaded. Each test brings the
 * fixture's model to a known state, then either builds a page state with `of(*m)` or calls one of
 * its static helpers, and compares the values the page would show. Where a test changes the model
 * after building a state, it calls `of` again before reading the new values. Tests that depend on
 * installs, slides or catalogue content set these up through the fixture first.
 */
#include <gtest/gtest.h>

#include "CatalogueFixture.h"
#include "pages/logic/HomePageState.h"
#include "pages/logic/SearchPageState.h"

namespace ql::test {

TEST(SearchPage, SubtitleCountsAndQuotesTheTextAsTyped) {
    struct Case {
        size_t n;
        std::string query;
        std::string subtitle;
    };
    // Only a count of 1 takes the singular, and 0 replaces the whole sentence. The query is quoted
    // untrimmed, so "  Mini " keeps its three spaces inside the quotes.
    const Case cases[] = {
        {1, "tess", "1 result for \u201Ctess\u201D."},
        {3, "Mini", "3 results for \u201CMini\u201D."},
        {1200, "a", "1200 results for \u201Ca\u201D."},
        {0, "zzz", "Nothing in the catalogue matches \u201Czzz\u201D."},
        {0, "", "Nothing in the catalogue matches \u201C\u201D."},
        {0, " \t ", "Nothing in the catalogue matches \u201C \t \u201D."},
        {2, "  Mini ", "2 results for \u201C  Mini \u201D."},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchPageState::subtitleFor(c.n, c.query), c.subtitle);
}

class SearchPageTest : public CatalogueFixture {};

TEST_F(SearchPageTest, ResultsComeFromTheModelInItsOrder) {
    m->setQuery("  Tessera ");
    SearchPageState s = SearchPageState::of(*m);
    std::vector<std::string> expected;
    for (const Product& p : m->searchResults("  Tessera ")) expected.push_back(p.id);
    // Without this check, two empty lists would count as a match and the order would go untested.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(s.results, expected);
    EXPECT_TRUE(s.subtitle.ends_with(" for \u201C  Tessera \u201D."));
    m->setQuery("   ");
    s = SearchPageState::of(*m);
    EXPECT_TRUE(s.results.empty());
    EXPECT_EQ(s.subtitle, "Nothing in the catalogue matches \u201C   \u201D.");
}

TEST(HomePage, AgeTexts) {
    const Date now = std::chrono::sys_days(std::chrono::year{2026} / 6 / 1);
    // Ages round down: 86399 s is one second short of a day and reads 23 h, while 172800 s is
    // exactly two days. A time ahead of `now`, here by 500 s, reads "just now" and not a negative
    // age.
    const std::pair<long long, const char*> cases[] = {
        {0, "just now"},      {3599, "just now"},   {3600, "1 h ago"},    {86399, "23 h ago"},
        {86400, "yesterday"}, {172799, "yesterday"}, {172800, "2 days ago"}, {-500, "just now"},
    };
    for (const auto& [s, text] : cases) EXPECT_EQ(HomePageState::ago(now - std::chrono::seconds(s), now), text) << s;
    EXPECT_TRUE(HomePageState::ago(distantPast(), now).ends_with(" days ago"));
}

class HomePageTest : public CatalogueFixture {
protected:
    void setHome(Catalogue::Home home) {
        // Works on a copy of the whole catalogue and replaces only its home part, so the products
        // that slides and cards refer to stay known.
        Catalogue c = m->catalogue();
        c.home = std::move(home);
        m->setCatalogue(std::move(c));
    }
};

TEST_F(HomePageTest, BannerReadsTheSlideModuloItsCount) {
    struct Case {
        std::vector<std::string> slides;
        int index;
        bool content;
        int dots;
        int current;
        const char* counter;
    };
    // The index wraps by the slide count: 7 over three slides gives 7 % 3 = 1, shown as "02 / 03".
    // An unknown product id clears `content` but keeps its position, and no other slide takes its
    // place. An empty list still has one dot and reads "01 / 00".
    const Case cases[] = {
        {{}, 0, false, 1, 0, "01 / 00"},
        {{}, 5, false, 1, 0, "01 / 00"},
        {{"tessera", "squeeze", "loam"}, 7, true, 3, 1, "02 / 03"},
        {{"tessera", "nope", "loam"}, 1, false, 3, 1, "02 / 03"},
        {{"a", "b", "c", "d", "tessera"}, 2, false, 5, 2, "03 / 05"},
    };
    for (const Case& c : cases) {
        Catalogue::Home home;
        for (const auto& id : c.slides) home.slides.push_back({id, "Eye", "Title " + id, "Text"});
        setHome(home);
        m->setSlide(c.index);
        const auto b = HomePageState::of(*m).banner;
        EXPECT_EQ(b.content, c.content) << c.counter;
        EXPECT_EQ(b.dots, c.dots);
        EXPECT_EQ(b.current, c.current);
        EXPECT_EQ(b.counter, std::string(c.counter));
    }
}

TEST_F(HomePageTest, HeroActionByState) {
    using Hero = HomePageState::Hero;
    std::string label;
    EXPECT_EQ(HomePageState::heroFor(*m, product("tessera"), &label), Hero::get);
    EXPECT_EQ(label, "Get Tessera");
    EXPECT_EQ(HomePageState::heroFor(*m, product("chorale"), &label), Hero::open);
    EXPECT_EQ(label, "See " + product("chorale").name);
    // An installed version above the catalogue's latest is nothing to update, so the button opens
    // the product.
    install("tessera", "99.0");
    EXPECT_EQ(HomePageState::heroFor(*m, product("tessera"), &label), Hero::open);
    EXPECT_EQ(label, "See Tessera");
    install("tessera", old);
    EXPECT_EQ(HomePageState::heroFor(*m, product("tessera"), &label), Hero::update);
    EXPECT_EQ(label, "Update to " + product("tessera").latest);

    // The press follows the same choice as the label: tessera is still at the old version, so an
    // update is queued, while chorale goes to its product page.
    HomePageState::pressHero(*m, product("tessera"));
    ASSERT_EQ(m->jobs().size(), 1u);
    EXPECT_EQ(m->jobs()[0].kind, Job::Kind::update);
    HomePageState::pressHero(*m, product("chorale"));
    EXPECT_EQ(m->route(), Route::product("chorale"));
}

TEST_F(HomePageTest, TimerMovesTheSlideOnlyWhileTheAppIsInFront) {
    HomePageState::timerFired(*m, true);
    HomePageState::timerFired(*m, true);
    // Two calls in front move the slide from 0 to 2; had this third one counted, it would be 3.
    HomePageState::timerFired(*m, false);
    EXPECT_EQ(m->slide(), 2);
}

TEST_F(HomePageTest, FeaturedAndMinisSkipUnknownIds) {
    Catalogue::Home home;
    home.featured = {"tessera", "ghost", "loam"};
    home.minis = {"nope", "squeeze-mini", "glow-mini"};
    setHome(home);
    install("glow-mini", "9.0");
    const auto s = HomePageState::of(*m);
    EXPECT_EQ(s.featured, (std::vector<std::string>{"tessera", "loam"}));
    ASSERT_EQ(s.minis.size(), 2u);
    EXPECT_EQ(s.minis[0].status, "Free");
    EXPECT_EQ(s.minis[0].color, "ink3");
    EXPECT_EQ(s.minis[1].status, "Installed");
    EXPECT_EQ(s.minis[1].color, "ok");
}

TEST_F(HomePageTest, InstalledStripNewestThreeWithCountAndLink) {
    // With nothing installed the link leads to the library. Once glow is installed at an old
    // version below, the same link leads to the updates.
    auto s = HomePageState::of(*m);
    EXPECT_EQ(s.installedSub, "0 Quellon plugins found in your plug-in folders");
    EXPECT_EQ(s.installedLink, "Library");
    EXPECT_TRUE(s.installed.empty());
    EXPECT_EQ(HomePageState::installedLinkRoute(*m), Route::library());

    // Real folders so that the change dates differ (on the model's clock): glow newest, then hush.
    TempDir root;
    auto made = [&](const std::string& name, int hoursAgo) {
        const auto path = root / name;
        std::filesystem::create_directories(path);
        // `last_write_time` takes file clock times, so the model's time is converted first.
        const auto when = std::chrono::file_clock::from_sys(wallNow() - std::chrono::hours(hoursAgo));
        std::filesystem::last_write_time(path, when);
        return path.string();
    };
    installBundles("mstrip", {bundle(made("a.vst3", 30), "9.0", Format::vst3)});
    // Two bundles of one product count once. The newer of them, 2 h old, gives the age, and the
    // formats read AU before VST3 although VST3 was added first.
    installBundles("hush", {bundle(made("b.vst3", 2), "9.0", Format::vst3), bundle(made("b.component", 3), "9.0", Format::au)});
    installBundles("glow", {bundle(made("c.vst3", 1), old, Format::vst3)});
    installBundles("squeeze", {bundle(made("d.vst3", 100), "9.0", Format::vst3)});
    install("tessera", "9.0");  // no such folders: the distant past
    s = HomePageState::of(*m);
    EXPECT_EQ(s.installedSub, "5 Quellon plugins found in your plug-in folders");
    EXPECT_EQ(s.installedLink, "Updates");
    EXPECT_EQ(HomePageState::installedLinkRoute(*m), Route::updates());
    // The strip stops at three while the count covers all five: squeeze at 100 h and tessera with
    // no folders are left out. mstrip at 30 h lies between one and two days, hence "yesterday".
    ASSERT_EQ(s.installed.size(), 3u);
    EXPECT_EQ(s.installed[0].id, "glow");
    EXPECT_EQ(s.installed[0].pill, "Update ready");
    EXPECT_EQ(s.installed[0].tone, "brass");
    EXPECT_EQ(s.installed[1].id, "hush");
    EXPECT_EQ(s.installed[1].detail, "AU \u00B7 VST3 \u00B7 changed 2 h ago");
    EXPECT_EQ(s.installed[1].pill, "Up to date");
    EXPECT_EQ(s.installed[2].id, "mstrip");
    EXPECT_EQ(s.installed[2].detail, "VST3 \u00B7 changed yesterday");
}

}  // namespace ql::test
