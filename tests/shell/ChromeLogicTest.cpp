/*
 * Checks what the window's chrome shows for a given state: sidebar, top bar, downloads panel, menu
 * bar panel and the page behind each route. Most tests put the model into a state with go,
 * setJobs, setSession, setQuery or installed, take a value from a static of() and compare its
 * fields. Such a value is a snapshot, so of() is called again after a change before anything new
 * is expected. The small rules for colours, letters and count lines are tried directly, without a
 * model. All model tests start from the fixture's state, with the shipped catalogue and nothing
 * installed.
 */
#include "ShellFixture.h"

#include "shell/logic/DownloadsPanelLogic.h"
#include "shell/logic/MenuBarLogic.h"
#include "shell/logic/PageRouting.h"
#include "shell/logic/SidebarLogic.h"
#include "shell/logic/TopBarLogic.h"

using ql::Job;
using ql::JobPhase;
using ql::Route;
using ql::Session;
using Tone = ql::Pill::Tone;

namespace {

// Has both tokens whatever the name is, so signedIn("") is a session that counts as signed in but
// has no name to show.
Session signedIn(std::string name) {
    Session s;
    s.access = "a";
    s.refresh = "r";
    s.name = std::move(name);
    return s;
}

// Returns a reference into s. A temporary SidebarLogic may be passed as long as the row is used
// within the same expression; throwing for a missing row spares the tests a null check.
const ql::SidebarLogic::Row& rowOf(const ql::SidebarLogic& s, const Route& r) {
    for (const auto& row : s.rows)
        if (row.route == r) return row;
    throw std::runtime_error("no row");
}

}  // namespace

class ChromeLogic : public ql::test::ShellFixture {};

TEST_F(ChromeLogic, SidebarRowsInTheirGroupsAndOrder) {
    const auto s = ql::SidebarLogic::of(*model, "Studio-Mac-Pro");
    std::vector<std::string> titles, groups;
    for (const auto& r : s.rows) {
        titles.push_back(r.title);
        // A row carries a group name just where a new group begins, so the rows after it belong to
        // that group without saying so. The expected pairs therefore name the first row of each
        // group.
        if (!r.group.empty()) groups.push_back(r.title + ":" + r.group);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Home", "Library", "Updates", "Downloads", "Presets", "Sound packs",
                                                "Support", "Account", "Settings"}));
    EXPECT_EQ(groups, (std::vector<std::string>{"Presets:Content", "Account:Account"}));
    EXPECT_EQ(rowOf(s, Route::packs()).symbol, "music.note.list");
    EXPECT_EQ(rowOf(s, Route::support()).symbol, "lifepreserver");
}

TEST_F(ChromeLogic, ActiveRowFollowsTheRoute) {
    struct Case {
        Route shown;
        std::optional<Route> active;
    };
    // A product page lights the Library row, even for an identifier the catalogue does not have.
    // Search has no row of its own, so nothing is lit.
    const std::vector<Case> cases = {
        {Route::home(), Route::home()},
        {Route::settings(), Route::settings()},
        {Route::product("mstrip"), Route::library()},
        {Route::product("nothing-like-it"), Route::library()},
        {Route::search(), std::nullopt},
    };
    for (const Case& c : cases) {
        model->go(c.shown);
        const auto s = ql::SidebarLogic::of(*model, "");
        // Collects the lit rows instead of looking for one, so a second lit row would fail the
        // test as well.
        std::vector<Route> active;
        for (const auto& r : s.rows)
            if (r.active) active.push_back(r.route);
        SCOPED_TRACE(ql::PageRouting::nameOf(c.shown));
        if (c.active)
            EXPECT_EQ(active, std::vector<Route>{*c.active});
        else
            EXPECT_TRUE(active.empty());
    }
}

TEST_F(ChromeLogic, SidebarNumbersFollowScanUpdatesAndJobs) {
    auto s = ql::SidebarLogic::of(*model, "");
    // Zero is shown as nothing at all: no "0" badge, no empty pill and no "0%".
    EXPECT_FALSE(rowOf(s, Route::library()).badge);
    EXPECT_FALSE(rowOf(s, Route::updates()).pill);
    EXPECT_FALSE(rowOf(s, Route::downloads()).badge);

    // One product is at the catalogue's latest version and three are behind it, so the library
    // counts 4 and the updates pill 3.
    installed("mstrip", latest("mstrip"));
    installed("squeeze", "0.1.0");
    installed("glow", "0.1.0");
    installed("hush", "0.1.0");
    // Two jobs are active and one is done: (0.5 + 1.0) / 2 gives 75%. Counting the finished one
    // too would give 2.5 / 3, or 83%.
    model->setJobs({job("mstrip", JobPhase::downloading(), 0.5), job("glow", JobPhase::installing(), 1.0),
                    job("hush", JobPhase::done(), 1.0)});
    s = ql::SidebarLogic::of(*model, "");
    EXPECT_EQ(rowOf(s, Route::library()).badge, "4");
    EXPECT_FALSE(rowOf(s, Route::library()).brassBadge);
    EXPECT_EQ(rowOf(s, Route::updates()).pill, "3");
    // The mean of the active jobs only.
    EXPECT_EQ(rowOf(s, Route::downloads()).badge, "75%");
    EXPECT_TRUE(rowOf(s, Route::downloads()).brassBadge);

    // Cut off, not rounded: 0.999 shows 99%, so the badge does not claim 100% while the job is
    // still active.
    model->setJobs({job("mstrip", JobPhase::queued(), 0.999)});
    EXPECT_EQ(rowOf(ql::SidebarLogic::of(*model, ""), Route::downloads()).badge, "99%");
}

TEST_F(ChromeLogic, AccountRowAndCard) {
    struct Case {
        Session session;
        std::string computer;
        std::optional<std::string> rowBadge;
        std::string name;
        bool signedIn;
        std::string status;
    };
    // The card shows the session's name, or the computer's name when there is none, with hyphens
    // turned into spaces: box-1 becomes "box 1". Whether the person is signed in does not depend
    // on the name, as the last row shows.
    const std::vector<Case> cases = {
        {Session{}, "Studio-Mac-Pro", "Sign in", "Studio Mac Pro", false, "not signed in"},
        {Session{}, "", "Sign in", "", false, "not signed in"},
        {signedIn("Ada Lovelace"), "Studio-Mac-Pro", std::nullopt, "Ada Lovelace", true, "Signed in"},
        {signedIn(""), "box-1", std::nullopt, "box 1", true, "Signed in"},
    };
    for (const Case& c : cases) {
        model->setSession(c.session);
        const auto s = ql::SidebarLogic::of(*model, c.computer);
        SCOPED_TRACE(c.name);
        // Compares the optional itself: a signed-in row must have no badge, not an empty one.
        EXPECT_EQ(rowOf(s, Route::account()).badge, c.rowBadge);
        // Holds in the signed-in cases too, where there is no badge to colour.
        EXPECT_TRUE(rowOf(s, Route::account()).brassBadge);
        EXPECT_EQ(s.card.name, c.name);
        EXPECT_EQ(s.card.signedIn, c.signedIn);
        EXPECT_EQ(s.card.status, c.status);
    }
}

TEST(TopBarLogic, StatusDotGlowAndTooltip) {
    struct Case {
        Tone tone;
        std::string dot, glow;
    };
    // The dot has a colour of its own for bad, while the glow knows just ok and warn. Tones
    // without a colour of their own fall back to warn.
    for (const Case& c : std::vector<Case>{{Tone::ok, "ok", "ok"},
                                           {Tone::bad, "bad", "warn"},
                                           {Tone::warn, "warn", "warn"},
                                           {Tone::brass, "warn", "warn"},
                                           {Tone::plain, "warn", "warn"}}) {
        EXPECT_EQ(ql::TopBarLogic::dotColorFor(c.tone), c.dot);
        EXPECT_EQ(ql::TopBarLogic::glowColorFor(c.tone), c.glow);
    }
    // With no answer about the server yet, the tip is the same as for a good one; an explicit
    // false is needed before it speaks of trouble.
    EXPECT_EQ(ql::TopBarLogic::statusTipFor(std::nullopt), "Everything the Center needs is in place.");
    EXPECT_EQ(ql::TopBarLogic::statusTipFor(true), "Everything the Center needs is in place.");
    EXPECT_EQ(ql::TopBarLogic::statusTipFor(false), "The server could not be reached just now.");
}

TEST(TopBarLogic, AccountButtonLetterAndTooltip) {
    struct Case {
        Session session;
        std::string letter, tip;
    };
    // The letter is the first character as written, without raising its case: "ada" gives "a". A
    // byte-wise cut would break the accented capital, which takes two bytes in UTF-8. A session
    // without a name has no letter, yet its tip still differs from the signed-out one.
    const std::vector<Case> cases = {
        {Session{}, "", "Sign in to your Quellon account"},
        {signedIn(""), "", "Account \u00B7 "},
        {signedIn("ada"), "a", "Account \u00B7 ada"},
        {signedIn("\u00C9mile Z"), "\u00C9", "Account \u00B7 \u00C9mile Z"},
        // One user-perceived character, even when it is several code points.
        {signedIn("e\u0301va"), "e\u0301", "Account \u00B7 e\u0301va"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ql::TopBarLogic::avatarLetterFor(c.session), c.letter);
        EXPECT_EQ(ql::TopBarLogic::accountTipFor(c.session), c.tip);
    }
}

TEST(TopBarLogic, TypingOpensSearchOnlyFromAnotherPage) {
    // Two conditions must hold: there is text, and the page is not search already. A single space
    // counts as text.
    EXPECT_TRUE(ql::TopBarLogic::opensSearch("e", Route::library()));
    EXPECT_TRUE(ql::TopBarLogic::opensSearch(" ", Route::home()));
    // Already on search, so further typing must not open the page a second time.
    EXPECT_FALSE(ql::TopBarLogic::opensSearch("ec", Route::search()));
    EXPECT_FALSE(ql::TopBarLogic::opensSearch("", Route::library()));
}

TEST_F(ChromeLogic, TopBarHistoryQueryStatusAndRing) {
    auto t = ql::TopBarLogic::of(*model);
    EXPECT_FALSE(t.backEnabled);
    EXPECT_FALSE(t.forwardEnabled);
    EXPECT_FALSE(t.clearVisible);
    EXPECT_EQ(t.statusText, "System ready");
    EXPECT_FALSE(t.progress);

    // Going somewhere enables back, and going back swaps the two: the start has nothing behind it
    // and the library lies ahead.
    model->go(Route::library());
    t = ql::TopBarLogic::of(*model);
    EXPECT_TRUE(t.backEnabled);
    EXPECT_FALSE(t.forwardEnabled);
    model->goBack();
    t = ql::TopBarLogic::of(*model);
    EXPECT_FALSE(t.backEnabled);
    EXPECT_TRUE(t.forwardEnabled);

    // The query is not trimmed here: one space is enough to show the clear button, in line with
    // the rule for opening search.
    model->setQuery(" ");
    EXPECT_TRUE(ql::TopBarLogic::of(*model).clearVisible);

    // With a single active job the ring shows that job's own progress, and the status names the
    // product from the catalogue, M-Strip for mstrip. The tooltip speaks of the server and so does
    // not change with the job.
    Job waiting = job("mstrip", JobPhase::waitingForPassword(), 0.25);
    model->setJobs({waiting});
    t = ql::TopBarLogic::of(*model);
    EXPECT_EQ(t.statusText, "Waiting for your Mac password \u00B7 M-Strip");
    EXPECT_EQ(t.dotColor, "warn");
    EXPECT_EQ(t.glowColor, "warn");
    EXPECT_EQ(t.progress, 0.25);
    EXPECT_EQ(t.statusTip, "Everything the Center needs is in place.");
}

TEST_F(ChromeLogic, DownloadsPanelNewestFirstAndClear) {
    EXPECT_TRUE(ql::DownloadsPanelLogic::of({}).empty);
    EXPECT_FALSE(ql::DownloadsPanelLogic::of({}).showClear);

    // One finished, one running and one waiting job, named in the order in which they are handed
    // over, oldest first.
    const Job a = job("mstrip", JobPhase::done(), 1), b = job("glow", JobPhase::downloading(), 0.2),
              c = job("hush", JobPhase::queued());
    // Neither job has ended, so there is nothing to clear. The identifiers come out in reverse of
    // the input.
    auto p = ql::DownloadsPanelLogic::of({b, c});
    EXPECT_FALSE(p.empty);
    EXPECT_FALSE(p.showClear);
    EXPECT_EQ(p.jobIds, (std::vector<std::string>{c.id, b.id}));

    p = ql::DownloadsPanelLogic::of({a, b, c});
    EXPECT_TRUE(p.showClear);
    EXPECT_EQ(p.jobIds, (std::vector<std::string>{c.id, b.id, a.id}));
    // Jobs that failed or were cancelled have ended too and can be cleared like a done one.
    for (const auto& failed : {JobPhase::failed("x"), JobPhase::cancelled()})
        EXPECT_TRUE(ql::DownloadsPanelLogic::of({job("mstrip", failed)}).showClear);
}

TEST(MenuBarLogic, CountLines) {
    // Just 1 takes the singular. Zero has a sentence of its own for updates but is an ordinary
    // plural for plugins.
    const std::vector<std::tuple<size_t, std::string, std::string>> cases = {
        {0, "Everything is up to date", "0 plugins on this Mac"},
        {1, "1 update ready", "1 plugin on this Mac"},
        {3, "3 updates ready", "3 plugins on this Mac"},
    };
    for (const auto& [n, updates, plugins] : cases) {
        EXPECT_EQ(ql::MenuBarLogic::updatesLineFor(n), updates);
        EXPECT_EQ(ql::MenuBarLogic::pluginsLineFor(n), plugins);
    }
}

TEST_F(ChromeLogic, MenuBarPanelLinesJobsAndUpdateAll) {
    auto m = ql::MenuBarLogic::of(*model);
    EXPECT_EQ(m.updatesLine, "Everything is up to date");
    EXPECT_FALSE(m.showUpdateAll);
    EXPECT_EQ(m.dotColor, "ok");
    EXPECT_TRUE(m.jobs.empty());

    // Older than the catalogue's latest, which makes it both the one plugin and the one update
    // counted below.
    installed("squeeze", "0.1.0");
    const Job queued = job("mstrip", JobPhase::queued()), gone = job("left-the-catalogue", JobPhase::downloading(), 0.4);
    // The done job comes first in the list, so the check on jobs[0] below also shows that finished
    // jobs are left out and do not merely sort last.
    model->setJobs({job("hush", JobPhase::done(), 1), queued, gone});
    m = ql::MenuBarLogic::of(*model);
    EXPECT_EQ(m.updatesLine, "1 update ready");
    EXPECT_EQ(m.pluginsLine, "1 plugin on this Mac");
    EXPECT_TRUE(m.showUpdateAll);
    EXPECT_EQ(m.statusText, "Working \u00B7 2 items");
    EXPECT_EQ(m.dotColor, "warn");
    // Asserted, not expected, because the lines below index into the list.
    ASSERT_EQ(m.jobs.size(), 2u);
    EXPECT_EQ(m.jobs[0].id, queued.id);
    EXPECT_EQ(m.jobs[0].text, "M-Strip \u00B7 Waiting");
    EXPECT_EQ(m.jobs[0].progress, 0);
    // Without a catalogue entry there is no product name, so the identifier stands in for it.
    EXPECT_EQ(m.jobs[1].text, "left-the-catalogue \u00B7 Downloading");

    // Only a good status has the ok dot; a missing catalogue ("bad") shows warn.
    for (const auto& [tone, dot] : std::vector<std::pair<Tone, std::string>>{
             {Tone::ok, "ok"}, {Tone::bad, "warn"}, {Tone::warn, "warn"}, {Tone::plain, "warn"}})
        EXPECT_EQ(ql::MenuBarLogic::dotColorFor(tone), dot);
}

TEST_F(ChromeLogic, PageForEveryRoute) {
    struct Case {
        Route route;
        std::string page, key, title;
        bool unknown;
    };
    // An unknown product still gets the product page and its own key; the flag tells the page to
    // show that there is no such product.
    const std::vector<Case> cases = {
        {Route::home(), "HomePage", "home", "Home", false},
        {Route::library(), "LibraryPage", "library", "Library", false},
        {Route::updates(), "UpdatesPage", "updates", "Updates", false},
        {Route::downloads(), "DownloadsPage", "downloads", "Downloads", false},
        {Route::presets(), "PresetsPage", "presets", "Presets", false},
        {Route::packs(), "PacksPage", "packs", "Sound packs", false},
        {Route::support(), "SupportPage", "support", "Support", false},
        {Route::account(), "AccountPage", "account", "Account", false},
        {Route::settings(), "SettingsPage", "settings", "Settings", false},
        {Route::search(), "SearchPage", "search", "Search", false},
        {Route::product("mstrip"), "ProductPage", "product:mstrip", "Product", false},
        {Route::product("nope"), "ProductPage", "product:nope", "Product", true},
    };
    for (const Case& c : cases) {
        model->go(c.route);
        const auto r = ql::PageRouting::of(*model);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(r.page, c.page);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.unknownProduct, c.unknown);
        // The key has to lead back to the route it came from, the product identifier included, for
        // known and unknown products alike.
        EXPECT_EQ(ql::PageRouting::routeNamed(c.key), c.route);
    }
    // Names that lead nowhere: a product without an identifier, a page title in place of its key,
    // since case matters, and the bare word without its colon.
    EXPECT_FALSE(ql::PageRouting::routeNamed("product:"));
    EXPECT_FALSE(ql::PageRouting::routeNamed("Home"));
    EXPECT_FALSE(ql::PageRouting::routeNamed("product"));
}
