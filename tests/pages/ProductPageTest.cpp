#include <gtest/gtest.h>

#include <thread>

#include "CatalogueFixture.h"
#include "pages/logic/FormatsCardState.h"
#include "pages/logic/ProductPageState.h"
#include "pages/logic/ProductSidePanel.h"
#include "pages/logic/ProductTabBody.h"

namespace ql::test {

using Page = ProductPageState;
using Scope = InstalledBundle::Scope;

class ProductPageTest : public CatalogueFixture {
protected:
    // Starts from the choices a page has when it appears; a test that needs other choices edits
    // the returned value and calls the state type itself.
    ProductChoice choice(const std::string& id) { return ProductChoice::onAppear(*m, product(id)); }
    Page page(const std::string& id) { return Page::of(*m, product(id), choice(id)); }
    // Flattens the action row into strings so that one comparison covers presence and enablement.
    // The order is set here, not by the page, and Open and More carry no "(off)" mark, so their
    // enablement is not checked through this helper.
    std::vector<std::string> labels(const Page& s) {
        std::vector<std::string> out;
        if (s.main) out.push_back(s.main->label + (s.main->enabled ? "" : " (off)"));
        if (s.open) out.push_back("Open");
        if (s.more) out.push_back("More");
        if (s.uninstall) out.push_back("Uninstall" + std::string(s.uninstall->enabled ? "" : " (off)"));
        return out;
    }
};

TEST_F(ProductPageTest, StatusLineByState) {
    struct Case {
        const char* name;
        std::function<void(ProductPageTest&)> stage;
        const char* id;
        // Owns its string, unlike the literal fields beside it, because some expected texts are
        // joined with the catalogue's latest version at run time.
        std::string text;
        const char* dot;
        const char* color;
        bool cancel;
    };
    const std::string latest = product("tessera").latest;
    // Percentages round down, so 0.999 reads 99% and only a whole 1 reads 100%. The 0.29 row
    // guards the arithmetic: in doubles 0.29 * 100 falls just under 29, and plain truncation would
    // print 28. Cancel is offered while a job waits, downloads or installs, but not while it waits
    // for the password.
    const Case cases[] = {
        {"not installed", [](auto&) {}, "tessera", "Not installed \u00B7 " + latest + " ready to download", "ink3", "ink2", false},
        {"no files", [](auto&) {}, "chorale", "Not on the download server yet", "ink3", "ink3", false},
        {"update", [](auto& t) { t.install("tessera", "0.1"); }, "tessera",
         "Version " + latest + " is ready \u00B7 you have 0.1", "warn", "warn", false},
        {"current", [](auto& t) { t.install("tessera", "9.0"); }, "tessera",
         "Installed \u00B7 9.0 \u00B7 only me \u00B7 up to date", "ok", "ok", false},
        {"all users", [](auto& t) { t.installBundles("tessera", {bundle("/Library/t.vst3", "9.0", Format::vst3, Scope::system)}); },
         "tessera", "Installed \u00B7 9.0 \u00B7 all users \u00B7 up to date", "ok", "ok", false},
        {"queued", [](auto& t) { t.stageJob("tessera", JobPhase::queued(), 0); }, "tessera", "Waiting \u00B7 0%", "warn",
         "warn", true},
        {"almost", [](auto& t) { t.stageJob("tessera", JobPhase::downloading(), 0.999); }, "tessera",
         "Downloading \u00B7 99%", "warn", "warn", true},
        {"whole", [](auto& t) { t.stageJob("tessera", JobPhase::installing(), 1); }, "tessera", "Installing \u00B7 100%",
         "warn", "warn", true},
        {"point29", [](auto& t) { t.stageJob("tessera", JobPhase::downloading(), 0.29); }, "tessera",
         "Downloading \u00B7 29%", "warn", "warn", true},
        {"password", [](auto& t) { t.stageJob("tessera", JobPhase::waitingForPassword(), 0.42); }, "tessera",
         "Waiting for your Mac password \u00B7 42%", "warn", "warn", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's staging. Most rows use tessera, so a leftover bundle or job
        // would change the next status line.
        SetUp();
        c.stage(*this);
        const Page s = page(c.id);
        EXPECT_EQ(s.statusText, c.text);
        EXPECT_EQ(s.statusDot, c.dot);
        EXPECT_EQ(s.statusColor, c.color);
        EXPECT_EQ(s.cancel, c.cancel);
    }
}

TEST_F(ProductPageTest, ActionRowByState) {
    const std::string update = "Update to " + product("plumb").latest;
    EXPECT_EQ(labels(page("plumb")), (std::vector<std::string>{"Install"}));
    EXPECT_EQ(labels(page("chorale")), (std::vector<std::string>{"Install (off)"}));
    // The product has files here, so an empty format selection alone is enough to switch Install
    // off.
    ProductChoice none = choice("plumb");
    none.newFormats.clear();
    EXPECT_FALSE(Page::of(*m, product("plumb"), none).main->enabled);

    // A current install has no main button, and with only a VST3 bundle there is nothing to open.
    // Adding the app format below brings in Open, and the older version brings in the update
    // button.
    install("plumb", "9.0", {Format::vst3});
    EXPECT_EQ(labels(page("plumb")), (std::vector<std::string>{"More", "Uninstall"}));
    install("plumb", "0.1", {Format::vst3, Format::app});
    EXPECT_EQ(labels(page("plumb")), (std::vector<std::string>{update, "Open", "More", "Uninstall"}));
    // The update is still named when the product has no files, but the button is off.
    install("chorale", "0.1");
    EXPECT_EQ(labels(page("chorale")), (std::vector<std::string>{"Update to " + product("chorale").latest + " (off)",
                                                                  "More", "Uninstall"}));
    // A running job switches off whatever would start another one: update, repair and uninstall.
    // Open stays in the row, and revealing the files stays enabled.
    stageJob("plumb", JobPhase::downloading(), 0.5);
    const Page busy = page("plumb");
    EXPECT_EQ(labels(busy), (std::vector<std::string>{update + " (off)", "Open", "More", "Uninstall (off)"}));
    // Stops the test before the indexing below if the menu has another length. One scope is
    // installed, hence one uninstall entry after repair and reveal.
    ASSERT_EQ(busy.menu.size(), 3u);
    EXPECT_FALSE(busy.menu[0].enabled);  // repair
    EXPECT_TRUE(busy.menu[1].enabled);   // reveal
    EXPECT_FALSE(busy.menu[2].enabled);
}

TEST_F(ProductPageTest, MoreMenuListsTheUserScopeFirst) {
    // The system bundle is passed first on purpose, so the user entry can lead the uninstall items
    // only if the page orders them by scope.
    installBundles("tessera", {bundle("/Library/t.vst3", "9.0", Format::vst3, Scope::system),
                               bundle("/home/u/t.component", "9.0", Format::au, Scope::user)});
    const Page s = page("tessera");
    std::vector<std::string> items;
    for (const auto& b : s.menu) items.push_back(b.label + (b.divided ? " (after a divider)" : ""));
    EXPECT_EQ(items, (std::vector<std::string>{"Reinstall (repair)", "Show in Finder",
                                               "Uninstall (only me)\u2026 (after a divider)", "Uninstall (all users)\u2026"}));
    // With the user copy gone, the divider has to move to the system entry: it belongs to the
    // first uninstall item, not to a particular scope.
    installBundles("tessera", {bundle("/Library/t.vst3", "9.0", Format::vst3, Scope::system)});
    const Page sys = page("tessera");
    ASSERT_EQ(sys.menu.size(), 3u);
    EXPECT_EQ(sys.menu[2].action, Page::Action::uninstallSystem);
    EXPECT_TRUE(sys.menu[2].divided);
}

TEST_F(ProductPageTest, ControlsCallTheModel) {
    const Product& p = product("plumb");
    ProductChoice c = choice("plumb");
    // App is named first here, yet VST3 comes first in the result and in the queued job, so the
    // order does not follow the way the choice was written.
    c.newFormats = {Format::app, Format::vst3};
    c.scope = Scope::user;
    EXPECT_EQ(Page::chosenFormats(c), (std::vector<Format>{Format::vst3, Format::app}));
    Page::perform(*m, p, c, Page::Action::install);
    ASSERT_EQ(m->jobs().size(), 1u);
    EXPECT_EQ(m->jobs()[0].formats, (std::vector<Format>{Format::vst3, Format::app}));
    EXPECT_EQ(m->jobs()[0].scope, Scope::user);
    // A second press while the job waits changes nothing; "Cancel" ends it.
    Page::perform(*m, p, c, Page::Action::install);
    EXPECT_EQ(m->jobs().size(), 1u);
    Page::perform(*m, p, c, Page::Action::cancel);
    // The running job ends once the queue has heard of the cancellation.
    for (int i = 0; i < 200 && !m->jobs()[0].phase.finished(); ++i) {
        pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(m->jobs()[0].phase.kind(), JobPhase::Kind::cancelled);

    // The bundles sit in different folders, and revealing makes one platform call for each, in
    // bundle order, so the Audio Unit's path is the last call.
    installBundles("tessera", {bundle("/home/u/a/t.vst3", "9.0", Format::vst3), bundle("/home/u/b/t.component", "9.0", Format::au)});
    Page::perform(*m, product("tessera"), choice("tessera"), Page::Action::reveal);
    EXPECT_EQ(platform->calls.back(), "reveal /home/u/b/t.component");
    EXPECT_EQ(platform->count("reveal "), 2u);
    Page::perform(*m, product("tessera"), choice("tessera"), Page::Action::repair);
    // Takes the last job because the cancelled one is still in the list at index 0. Its formats
    // are those of the two staged bundles.
    EXPECT_EQ(m->jobs().back().kind, Job::Kind::repair);
    EXPECT_EQ(m->jobs().back().formats, (std::vector<Format>{Format::vst3, Format::au}));
}

TEST_F(ProductPageTest, AppBundlePrefersTheUserCopy) {
    // Without an installed app bundle the result is empty.
    EXPECT_FALSE(Page::appBundle(*m, product("plumb")));
    // The system copy comes first in the list, so picking the first app found would fail; scope
    // has to decide.
    installBundles("plumb", {bundle("/Applications/P.app", "9.0", Format::app, Scope::system),
                             bundle("/home/u/Applications/P.app", "9.0", Format::app, Scope::user)});
    EXPECT_EQ(Page::appBundle(*m, product("plumb")), std::filesystem::path("/home/u/Applications/P.app"));
}

TEST_F(ProductPageTest, TabsCountBulletsAndNotes) {
    // A copy, so bullets and notes can be changed without touching the catalogue's product. The
    // page is built from the product passed in, not from a fresh lookup by id.
    Product p = product("tessera");
    p.bullets = {"a", "b", "c"};
    p.notes = {};
    ProductChoice c;
    c.tab = "Features";
    Page s = Page::of(*m, p, c);
    ASSERT_EQ(s.tabs.size(), 4u);
    EXPECT_EQ(s.tabs[1].count, 3u);
    EXPECT_TRUE(s.tabs[1].selected);
    // An empty list gives no count at all rather than a zero. The second half swaps the lists,
    // three notes and no bullets, to show that each tab counts its own.
    EXPECT_FALSE(s.tabs[3].count);
    p.bullets.clear();
    p.notes = {"x", "y", "z"};
    s = Page::of(*m, p, c);
    EXPECT_FALSE(s.tabs[1].count);
    EXPECT_EQ(s.tabs[3].count, 3u);
    EXPECT_EQ(s.eyebrow, "Larkspur \u00B7 " + p.category + " \u00B7 Flagship");
    EXPECT_EQ(s.platformText, "");
    EXPECT_EQ(page("squeeze-mini").platformText, "Free for everyone, on Mac and Windows");
}

// Needs no fixture, since the tab body depends only on the product and the tab's name.
TEST(ProductTabBody, ContentsByTab) {
    Product p;
    p.name = "Glow";
    p.tagline = "Warm.";
    p.latest = "2.0";
    p.bullets = {"one", "two", "three", "four", "five", "six"};
    // The status is compared with its case: "Included" gets the ok tone, while "included" is not
    // recognised and reads "Coming soon". An empty status gets the plain tone.
    p.packs = {{"Factory", "All of them", "Included"}, {"More", "Later", "included"}, {"Odd", "", ""}};
    using K = ProductTabBody::Kind;
    // The tab's real name has a capital, so this one matches nothing and reaches the overview as
    // the fallback.
    auto b = ProductTabBody::of(p, "overview");  // exact match only
    EXPECT_EQ(b.kind, K::overview);
    EXPECT_EQ(b.card->title, "About Glow");
    EXPECT_EQ(b.card->text, "Warm.");
    // Six bullets are cut to four highlights here, while the Features tab below keeps all six.
    ASSERT_EQ(b.highlights.size(), 4u);
    EXPECT_EQ(b.highlights[0].symbol, "waveform.path");
    EXPECT_EQ(b.highlights[3].symbol, "sparkles");
    ASSERT_EQ(b.packs.size(), 3u);
    EXPECT_EQ(b.packs[0].tone, "ok");
    EXPECT_EQ(b.packs[1].pill, "Coming soon");
    EXPECT_EQ(b.packs[2].tone, "plain");
    EXPECT_EQ(ProductTabBody::of(p, "Features").bullets.size(), 6u);
    EXPECT_EQ(ProductTabBody::of(p, "Presets").card->text, "The factory presets come with the plugin.");
    // The presets text is inserted as it stands and the sentence is added behind it, so the
    // trailing space survives in front of the full stop. While the field is empty, a stock
    // sentence is used instead.
    p.presets = "40 presets ";
    EXPECT_EQ(ProductTabBody::of(p, "Presets").card->text, "40 presets . They come with the plugin.");
    b = ProductTabBody::of(p, "Release notes");
    EXPECT_EQ(b.card->text, "Release notes come from the server catalogue in a later version. This build is 2.0.");
    // One note is enough to replace the placeholder card with a heading, built from the latest
    // version, and a foot line.
    p.notes = {"Fixed it."};
    b = ProductTabBody::of(p, "Release notes");
    EXPECT_FALSE(b.card);
    EXPECT_EQ(b.notesHeading, "Version 2.0");
    EXPECT_EQ(b.notesFoot, "Sample notes from the concept.");
    p.bullets.clear();
    p.packs.clear();
    p.tagline.clear();
    // The empty product still gets its card, with empty text, so the card may be read here; only
    // the lists vanish.
    b = ProductTabBody::of(p, "Overview");
    EXPECT_TRUE(b.highlights.empty());
    EXPECT_TRUE(b.packs.empty());
    EXPECT_EQ(b.card->text, "");
}

class SidePanelTest : public CatalogueFixture {};

TEST_F(SidePanelTest, PillRowsAndRequirements) {
    Product p = product("plumb");
    auto s = ProductSidePanel::of(*m, p);
    EXPECT_EQ(s.version, "Version " + p.latest);
    EXPECT_EQ(s.pill, "");
    install("plumb", "9.0");
    EXPECT_EQ(ProductSidePanel::of(*m, p).pill, "Installed");
    install("plumb", "0.1");
    EXPECT_EQ(ProductSidePanel::of(*m, p).pill, "Update ready");
    EXPECT_EQ(ProductSidePanel::of(*m, p).tone, "brass");

    // Edits the local copy to reach edge cases. Without notes the first row is marked as coming
    // soon. A size of 0 is still printed, and the Windows line names VST3 even though the product
    // now lists only the standalone app.
    p.notes.clear();
    p.formats = {Format::app};
    p.sizeMB = 0;
    s = ProductSidePanel::of(*m, p);
    EXPECT_TRUE(s.rows[0].soon);
    EXPECT_TRUE(s.rows[1].soon);
    EXPECT_FALSE(s.rows[2].soon);
    EXPECT_EQ(s.requirements[1].text, "Standalone");
    EXPECT_EQ(s.requirements[2].text, "Windows 10 or later \u00B7 VST3");
    EXPECT_EQ(s.requirements[3].text, "0 MB per format");
    EXPECT_EQ(s.requirements[0].text, "macOS " + p.minMacOS + " or later\nApple silicon and Intel");
    p.formats = {Format::vst3, Format::au};
    EXPECT_EQ(ProductSidePanel::formatsLine(p), "VST3 \u00B7 Audio Unit");
    p.formats.clear();
    EXPECT_EQ(ProductSidePanel::formatsLine(p), "");

    // Pressing gives back a tab name or nothing. Rows marked soon return nothing and leave the
    // route alone; the support row also returns nothing, but changes the route itself.
    EXPECT_FALSE(ProductSidePanel::press(*m, s.rows[0]));
    EXPECT_FALSE(ProductSidePanel::press(*m, s.rows[1]));
    EXPECT_EQ(m->route(), Route::home());
    EXPECT_FALSE(ProductSidePanel::press(*m, s.rows[2]));
    EXPECT_EQ(m->route(), Route::support());
    // With a note present the first row becomes live and returns the tab to show. The panel has to
    // be built again, because the earlier one still holds the soon row.
    p.notes = {"n"};
    EXPECT_EQ(ProductSidePanel::press(*m, ProductSidePanel::of(*m, p).rows[0]), "Release notes");
}

class FormatsCardTest : public CatalogueFixture {
protected:
    // Passed in explicitly, so shortening paths to a tilde does not depend on the account that
    // runs the tests.
    const std::string home = "/home/u";
};

TEST_F(FormatsCardTest, NotInstalledChoosesFormatsAndScope) {
    Product p = product("plumb");
    ProductChoice c = ProductChoice::onAppear(*m, p);
    auto s = FormatsCardState::of(*m, p, c, home);
    EXPECT_EQ(s.header, "Choose what to install");
    EXPECT_TRUE(s.installFor);
    ASSERT_EQ(s.rows.size(), p.formats.size());
    EXPECT_EQ(s.rows[0].detail, "~/" + std::string(p.formats[0].userSubpath()) + " \u00B7 " + std::to_string(p.sizeMB) + " MB");
    EXPECT_EQ(s.footnote, "Installs for you only, into your Library folder. No password needed.");
    c.scope = Scope::system;
    s = FormatsCardState::of(*m, p, c, home);
    // Two characters are enough to tell the system folder from the user one, which starts with
    // "~/".
    EXPECT_EQ(s.rows[0].detail.substr(0, 2), "/L");
    EXPECT_EQ(s.footnote, "Installs for everyone on this Mac, into /Library. macOS asks for your Mac password.");

    // While nothing is installed, a switch only edits the choice passed by reference. No job may
    // start until the user presses Install.
    FormatsCardState::toggle(*m, p, c, Format::app, true);
    FormatsCardState::toggle(*m, p, c, Format::vst3, false);
    EXPECT_TRUE(c.newFormats.count(Format::app));
    EXPECT_FALSE(c.newFormats.count(Format::vst3));
    EXPECT_TRUE(m->jobs().empty());

    // A format without a file: still shows the choice, but cannot be switched.
    p.artifacts.clear();
    s = FormatsCardState::of(*m, p, c, home);
    for (const auto& r : s.rows) {
        EXPECT_EQ(r.detail, "Not on the download server yet");
        EXPECT_FALSE(r.enabled);
    }
    p.formats.clear();
    EXPECT_TRUE(FormatsCardState::of(*m, p, c, home).rows.empty());
}

TEST_F(FormatsCardTest, InstalledSwitchesActAtOnce) {
    const Product& p = product("plumb");
    // VST3 exists in both scopes with different versions, and its row must show the user copy,
    // 9.0, rather than the system's 8.0.
    installBundles("plumb", {bundle("/home/u/Library/Audio/Plug-Ins/VST3/P.vst3", "9.0", Format::vst3),
                             bundle("/Library/Audio/Plug-Ins/VST3/P.vst3", "8.0", Format::vst3, Scope::system),
                             bundle("/opt/home/u/P.component", "9.0", Format::au, Scope::system)});
    ProductChoice c = ProductChoice::onAppear(*m, p);
    // Set against the installed state on purpose: the job queued below must still go to the user
    // scope, so this choice does not decide once the product is installed.
    c.scope = Scope::system;
    auto s = FormatsCardState::of(*m, p, c, home);
    EXPECT_EQ(s.header, "Installed on this Mac");
    EXPECT_FALSE(s.installFor);
    EXPECT_EQ(s.footnote, "Turning a format off removes it (asks first). Your presets are not affected.");
    // Keyed by format so the checks do not depend on row order. A missing row makes the lookup
    // throw, which fails the test.
    std::map<Format::Value, FormatsCardState::Row> rows;
    for (const auto& r : s.rows) rows.emplace(r.format, r);
    EXPECT_EQ(rows.at(Format::vst3).detail, "~/Library/Audio/Plug-Ins/VST3 \u00B7 9.0");
    EXPECT_TRUE(rows.at(Format::vst3).on);
    // A folder that merely contains the home path further in keeps its full path.
    EXPECT_EQ(rows.at(Format::au).detail, "/opt/home/u \u00B7 9.0 \u00B7 all users");
    EXPECT_EQ(rows.at(Format::app).detail, "/Applications \u00B7 " + std::to_string(p.sizeMB) + " MB");
    EXPECT_FALSE(rows.at(Format::app).on);
    EXPECT_TRUE(rows.at(Format::app).enabled);
    EXPECT_FALSE(rows.at(Format::app).bundle);

    // On: one format into the main scope (user, since a user bundle exists).
    FormatsCardState::toggle(*m, p, c, Format::app, true);
    ASSERT_EQ(m->jobs().size(), 1u);
    EXPECT_EQ(m->jobs()[0].formats, std::vector<Format>{Format::app});
    EXPECT_EQ(m->jobs()[0].kind, Job::Kind::install);
    EXPECT_EQ(m->jobs()[0].scope, Scope::user);
    // While busy every switch is off limits.
    for (const auto& r : FormatsCardState::of(*m, p, c, home).rows) EXPECT_FALSE(r.enabled);
}

TEST_F(FormatsCardTest, SwitchingOffAsksToRemoveThatFormatInItsOwnScope) {
    const Product& p = product("tessera");
    // The model lists this bundle, but its path does not exist. That separates what the model
    // believes is installed from what removal finds on disk.
    installBundles("tessera", {bundle("/nowhere/T.vst3", "9.0", Format::vst3, Scope::system)});
    ProductChoice c = ProductChoice::onAppear(*m, p);
    FormatsCardState::toggle(*m, p, c, Format::vst3, false);
    // Nothing is on disk there, so the model says so instead of opening the sheet.
    EXPECT_FALSE(m->removal());
    // Has to be fatal, since the next line dereferences the toast.
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(*m->toast(), p.name + " is not installed there.");
    EXPECT_TRUE(m->jobs().empty());
}

// Home is replaced only at the start of a path and only where a path component ends.
// "/home/user2/x" begins with the letters of "/home/u" but no slash follows them, so it stays. An
// empty home is a prefix of everything and must leave the path alone, or "/opt/x" would become
// "~/opt/x".
TEST(FormatsCard, HomeReadsAsTilde) {
    EXPECT_EQ(FormatsCardState::replaceHome("/home/u/x/home/u", "/home/u"), "~/x/home/u");
    EXPECT_EQ(FormatsCardState::replaceHome("/home/u", "/home/u"), "~");
    EXPECT_EQ(FormatsCardState::replaceHome("/home/user2/x", "/home/u"), "/home/user2/x");
    EXPECT_EQ(FormatsCardState::replaceHome("/opt/x", "/home/u"), "/opt/x");
    EXPECT_EQ(FormatsCardState::replaceHome("/opt/x", ""), "/opt/x");
}

}  // namespace ql::test
