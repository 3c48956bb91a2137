// View logic of the management pages: texts, counts, orders, enabled flags
// and which model operation a control calls.

#include <gtest/gtest.h>

#include <fstream>

#include "model/ModelFixture.h"
#include "pages/logic/AccountView.h"
#include "pages/logic/DownloadsView.h"
#include "pages/logic/ManageText.h"
#include "pages/logic/MarketingCardView.h"
#include "pages/logic/NoticeLook.h"
#include "pages/logic/PacksView.h"
#include "pages/logic/PresetsView.h"
#include "pages/logic/RemovalSheetView.h"
#include "pages/logic/SettingsView.h"
#include "pages/logic/SignInSheetView.h"
#include "pages/logic/SupportView.h"
#include "pages/logic/UpdatesView.h"

using namespace ql;
using Tone = Pill::Tone;

namespace {

// Gives each test an offline model with the shipped catalogue: start(false) sends no request and
// arms no timer. The tests stage settings, jobs, sessions or installed products on it and then
// call a view's make(), which returns plain values. A view does not follow the model, so it must
// be made again after each change.
class ManagePages : public test::ModelFixture {
protected:
    std::shared_ptr<AppModel> model = makeModel();
    void SetUp() override { model->start(false); }

    // Picks a product by position, so that a test does not depend on a particular id; at() throws
    // if the catalogue is too short. The reference points into the model's catalogue and must not
    // be used after that is replaced.
    const Product& some(size_t i) const { return model->products().at(i); }
    // Marks a product installed at a version with the given formats.
    void install(const Product& p, const std::string& version, std::vector<Format> formats) {
        // setInstalled() takes the whole map, so the current one is copied and a single entry
        // replaced. Installing the same product again overwrites its earlier bundles. Only the
        // record changes, no file is written, and a rescan therefore forgets it.
        auto installed = model->installed();
        InstalledProduct ip;
        for (Format f : formats)
            ip.bundles.push_back({"/tmp/" + p.bundleName + "." + std::string(f.rawValue()), p.bundleId, version, f,
                                  InstalledBundle::Scope::user});
        installed[p.id] = ip;
        model->setInstalled(installed);
    }
    // Returns null if nothing in the catalogue can be downloaded, so the caller must check before
    // use.
    const Product* downloadable() const {
        for (const auto& p : model->products())
            if (model->canDownload(p)) return &p;
        return nullptr;
    }
};

}  // namespace

TEST(ManageText, TildeSizesPercentHost) {
    EXPECT_EQ(ManageText::tilde("/home/ann/Downloads", "/home/ann"), "~/Downloads");
    EXPECT_EQ(ManageText::tilde("/srv/x", "/home/ann"), "/srv/x");
    // Every path starts with an empty string, so an empty home has to be ruled out or each path
    // would get a tilde.
    EXPECT_EQ(ManageText::tilde("/a/b", ""), "/a/b");
    // Units are decimal and are chosen after rounding: 999499 bytes is 999 KB, while 999500 would
    // round to 1000 KB and so becomes 1 MB. KB shows no decimals, MB up to one and GB up to two,
    // and trailing zeros are dropped, as in 3 GB.
    const std::pair<int64_t, const char*> sizes[] = {{0, "Zero KB"},         {1, "1 byte"},        {999, "999 bytes"},
                                                     {1000, "1 KB"},         {1499, "1 KB"},       {999499, "999 KB"},
                                                     {999500, "1 MB"},       {1500000, "1.5 MB"},  {12345678, "12.3 MB"},
                                                     {2250000000, "2.25 GB"}, {3000000000, "3 GB"}};
    for (auto [bytes, text] : sizes) EXPECT_EQ(ManageText::fileSize(bytes), text) << bytes;
    // Percentages are cut, not rounded, so 0.996 stays at 99% and 100% appears only when the work
    // is complete. A negative value reads as 0%.
    const std::pair<double, const char*> percents[] = {{0, "0%"}, {0.29, "29%"}, {0.996, "99%"}, {1, "100%"}, {-1, "0%"}};
    for (auto [p, text] : percents) EXPECT_EQ(ManageText::percent(p), text) << p;
    EXPECT_EQ(ManageText::hostOr("https://www.quellon.example/activate?x=1"), "www.quellon.example");
    // Text with no host in it comes back whole, so there is still something to show.
    EXPECT_EQ(ManageText::hostOr("not a url"), "not a url");
    // This letter takes two bytes in UTF-8, so cutting by bytes would leave half a character.
    EXPECT_EQ(ManageText::firstCharacters("\u00E9mile", 1), "\u00E9");
    EXPECT_EQ(ManageText::firstCharacters("2026-11-02T10:00:00Z", 10), "2026-11-02");
    EXPECT_EQ(ManageText::firstCharacters("short", 10), "short");
}

TEST(ManageText, TimeOfDayOnly) {
    // sys_days counts in UTC, so the hour printed below is 13 only when the local time zone is UTC
    // too.
    const Date noon = std::chrono::sys_days(std::chrono::year{2026} / 1 / 2) + std::chrono::hours(13) + std::chrono::minutes(5);
    setenv("TZ", "UTC", 1);
    // tzset() makes the C library take up the new TZ value before a time is converted.
    tzset();
    EXPECT_EQ(ManageText::shortTime(noon, false), "13:05");
    EXPECT_EQ(ManageText::shortTime(noon, true), "1:05 PM");
}

TEST(NoticeLook, OnlyBadHasItsOwnLook) {
    const NoticeLook warn{"info.circle", "warn", "warnSoft"};
    // Even the ok tone gets the warn look; a tone other than bad does not change the icon or the
    // colours.
    for (Tone t : {Tone::brass, Tone::ok, Tone::warn, Tone::plain}) EXPECT_EQ(NoticeLook::forTone(t), warn);
    EXPECT_EQ(NoticeLook::forTone(Tone::bad), (NoticeLook{"exclamationmark.triangle", "bad", "badSoft"}));
    EXPECT_EQ(NoticeLook::forTone(std::string("ok")), warn);
}

TEST_F(ManagePages, SettingsFormatsAreWrittenInFormatOrder) {
    using F = std::vector<Format>;
    struct Case { F before; Format f; bool on; F after; };
    // The list is rebuilt in the fixed order VST3, AU, APP, whatever order was stored. That also
    // removes duplicates: {AU, AU} with APP switched on gives {AU, APP}. Switching on a format
    // already present only puts the list in order, and the last format may be switched off,
    // leaving an empty list.
    const Case cases[] = {
        {{Format::au}, Format::vst3, true, {Format::vst3, Format::au}},
        {{Format::vst3, Format::au}, Format::au, false, {Format::vst3}},
        {{Format::vst3}, Format::vst3, false, {}},
        {{Format::app, Format::au, Format::vst3}, Format::au, true, {Format::vst3, Format::au, Format::app}},
        {{Format::au, Format::au}, Format::app, true, {Format::au, Format::app}},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsView::withFormat(c.before, c.f, c.on), c.after);
    SettingsView::setFormat(*model, Format::app, true);
    // load() reads the saved settings afresh, so this shows that setFormat() stored the change and
    // did not only alter the model.
    EXPECT_EQ(Settings::load().formats, (F{Format::vst3, Format::au, Format::app}));
}

TEST_F(ManagePages, SettingsRowsFollowTheRecord) {
    model->updateSettings([](Settings& s) { s.scope = "user"; s.downloadFolder = "/home/ann/Cache"; });
    // The cache size, the developer flag and the home folder are passed in, so the texts can be
    // checked without a real cache or home.
    auto v = SettingsView::make(*model, 0, false, "/home/ann");
    EXPECT_EQ(v.installForSubtitle, "Only me: your Library folder, no password.");
    ASSERT_EQ(v.folders.size(), 3u);
    // The user scope puts the folder under the given home, which is then shortened to a tilde. The
    // system scope further down gives the same kind of folder under /Library.
    EXPECT_EQ(v.folders[0].path, "~/Library/Audio/Plug-Ins/VST3");
    EXPECT_EQ(v.folders[0].subtitle, "Read by Ableton Live, Cubase, Studio One, Reaper, Bitwig");
    EXPECT_EQ(v.folders[2].subtitle, "Runs on its own, no host needed");
    EXPECT_EQ(v.formats[2].label, "Standalone");
    EXPECT_EQ(v.downloadFolder, "~/Cache");
    EXPECT_EQ(v.cacheSubtitle, "Checked installers wait here. Zero KB in use");
    // There is nothing to clear at zero bytes, so the button is off even though no job is running.
    EXPECT_FALSE(v.clearEnabled);
    EXPECT_FALSE(v.developer);
    EXPECT_EQ(v.centerSubtitle, "Checks the update feed when it opens");
    EXPECT_EQ(v.centerButton, (ButtonSpec{"Check now", "ghost", "checkCenterUpdate"}));
    EXPECT_EQ(v.accountButton, (ButtonSpec{"Sign in", "primary", "signIn"}));
    EXPECT_TRUE(v.scopes[1].on);
    EXPECT_FALSE(v.scopes[0].on);

    model->updateSettings([](Settings& s) { s.scope = "system"; s.appearance = "sepia"; });
    v = SettingsView::make(*model, 2048, true, "/home/ann");
    EXPECT_EQ(v.installForSubtitle, "All users: /Library, macOS asks for your Mac password each time.");
    EXPECT_EQ(v.folders[1].path, "/Library/Audio/Plug-Ins/Components");
    // "sepia" is not among the choices, so none is lit; an unknown value is not shown as if it
    // were a default.
    for (const auto& o : v.appearances) EXPECT_FALSE(o.on) << o.value;
    EXPECT_TRUE(v.clearEnabled);
    EXPECT_EQ(v.cacheSubtitle, "Checked installers wait here. 2 KB in use");
    EXPECT_TRUE(v.developer);
    EXPECT_EQ(v.serverSubtitle, "Set by developer.json or the environment");

    // An unknown scope lights neither segment and reads as "Only me".
    model->updateSettings([](Settings& s) { s.scope = "everyone"; });
    v = SettingsView::make(*model, 0, false, "/home/ann");
    EXPECT_FALSE(v.scopes[0].on || v.scopes[1].on);
    EXPECT_EQ(v.folders[0].path, "~/Library/Audio/Plug-Ins/VST3");

    model->setServer("http://127.0.0.1:8123");
    // A server on the loopback address gets its own text, in place of the one about developer.json
    // seen above.
    EXPECT_EQ(SettingsView::make(*model, 0, true, "/").serverSubtitle, "Local test server");
    Session s;
    // The refresh token is what counts as being signed in; a name or an email alone does not.
    s.refresh = "r";
    s.name = "";
    s.email = "a@b.c";
    model->setSession(s);
    v = SettingsView::make(*model, 0, false, "/");
    EXPECT_EQ(v.accountSubtitle, "Signed in as  a@b.c");
    EXPECT_EQ(v.accountButton, (ButtonSpec{"Sign out", "quiet", "signOut"}));
}

TEST_F(ManagePages, SettingsClearWaitsForJobsAndFlashes) {
    const Product* p = downloadable();
    ASSERT_TRUE(p);
    // A job fresh from make() is not finished, which is enough to switch the button off although
    // 5000 bytes are in use.
    model->setJobs({Job::make(p->id, Job::Kind::install, {Format::vst3}, InstalledBundle::Scope::user, wallNow())});
    EXPECT_FALSE(SettingsView::make(*model, 5000, false, "/").clearEnabled);
    std::filesystem::create_directories(model->settings().downloadFolder);
    // The stream is a temporary that closes at the end of this statement, so the five bytes are on
    // disk before bytes() counts them.
    std::ofstream(std::filesystem::path(model->settings().downloadFolder) / "0123456789ab-file.zip") << "12345";
    EXPECT_EQ(model->cache().bytes(), 5);
    EXPECT_EQ(SettingsView::clearCache(*model), 0);
    EXPECT_EQ(model->toast(), "Download cache cleared.");
}

TEST_F(ManagePages, UpdatesListsCountsAndRows) {
    const Product& a = some(0);
    auto v = UpdatesView::make(*model, "Available", "09:30");
    // With nothing installed there is nothing to update, so the page shows the up-to-date text
    // with a count of 0.
    EXPECT_EQ(v.list, UpdatesView::List::upToDate);
    EXPECT_EQ(v.upToDateText, "0 plugins on this Mac match the newest version in the catalogue.");
    EXPECT_FALSE(v.updateAllEnabled);
    EXPECT_EQ(v.status, "Built-in list \u00B7 checked 09:30");

    // 0.0.1 is meant to lie below the latest version of whichever product comes first in the
    // catalogue.
    install(a, "0.0.1", {Format::vst3, Format::au, Format::app});
    v = UpdatesView::make(*model, "Available", "09:30");
    ASSERT_EQ(v.list, UpdatesView::List::updates);
    EXPECT_EQ(v.availableCount, 1);
    EXPECT_EQ(v.installedCount, 1);
    ASSERT_EQ(v.updates.size(), 1u);
    const auto& row = v.updates[0];
    EXPECT_EQ(row.installedVersion, "0.0.1");
    EXPECT_EQ(row.latest, a.latest);
    // The shipped product may or may not have notes, so the expected text is worked out from it. A
    // product without notes gets a stock sentence.
    EXPECT_EQ(row.firstNote, a.notes.empty() ? "Fixes and improvements." : a.notes[0]);
    // The empty case is tested first because size() is unsigned: 0 - 1 would wrap to a huge
    // number.
    EXPECT_EQ(row.moreNotes.size(), a.notes.empty() ? 0 : a.notes.size() - 1);
    EXPECT_EQ(row.size, std::to_string(a.sizeMB) + " MB");
    // An update whose files can't be downloaded is still listed, but as "missing", and by itself
    // it does not enable the button for updating all.
    EXPECT_EQ(row.state, model->canDownload(a) ? "update" : "missing");
    EXPECT_EQ(v.updateAllEnabled, model->canDownload(a));

    // A removal is used on purpose: a job of another kind than an update also takes over the
    // product's row.
    auto jobs = std::vector<Job>{Job::make(a.id, Job::Kind::remove, {Format::vst3}, InstalledBundle::Scope::user, wallNow())};
    jobs[0].phase = JobPhase::downloading();
    // Just short of complete, so that rounding would show 100% while the job is still running.
    jobs[0].progress = 0.996;
    model->setJobs(jobs);
    const auto withJob = UpdatesView::make(*model, "Available", "").updates.at(0);
    EXPECT_EQ(withJob.state, "job");
    EXPECT_EQ(withJob.phase, "Downloading");
    EXPECT_EQ(withJob.percent, "99%");

    v = UpdatesView::make(*model, "Installed", "");
    ASSERT_EQ(v.list, UpdatesView::List::installed);
    // The formats were recorded as VST3, AU, APP but are listed alphabetically here, unlike the
    // fixed order used in the settings.
    EXPECT_EQ(v.installed.at(0).formats, "APP \u00B7 AU \u00B7 VST3");
    EXPECT_EQ(v.installed.at(0).pill, "Update ready");
    EXPECT_EQ(v.installed.at(0).tone, Tone::brass);
    // Recording the latest version replaces the old entry, so the same row turns from an update
    // into an up-to-date product.
    install(a, a.latest, {Format::au, Format::vst3});
    v = UpdatesView::make(*model, "Installed", "");
    EXPECT_EQ(v.installed.at(0).formats, "AU \u00B7 VST3");
    EXPECT_EQ(v.installed.at(0).pill, "Up to date");
    EXPECT_EQ(v.installed.at(0).tone, Tone::ok);
}

TEST_F(ManagePages, UpdatesToastAndCenterCard) {
    // Zero has a sentence of its own, one takes the singular and larger numbers the plural.
    EXPECT_EQ(UpdatesView::checkedToast(0), "Checked. Everything is up to date.");
    EXPECT_EQ(UpdatesView::checkedToast(1), "Checked. 1 update ready.");
    EXPECT_EQ(UpdatesView::checkedToast(3), "Checked. 3 updates ready.");
    auto v = UpdatesView::make(*model, "Available", "");
    EXPECT_EQ(v.centerLine, "Checks the Quellon update feed when the Center opens.");
    EXPECT_EQ(v.centerButton, (ButtonSpec{"Check now", "quiet", "checkCenterUpdate"}));
    // The whole check without a server: the catalogue from the app, a rescan, no feed, then the toast.
    model->setServer("");
    install(some(0), "0.0.1", {Format::vst3});
    await(UpdatesView::checkForUpdates(model));
    // The old version recorded above is gone because the check rescans the disk, where no such
    // bundle exists. The list is empty for that reason, not because an update was made.
    EXPECT_TRUE(model->updates().empty());
    EXPECT_EQ(model->toast(), "Checked. Everything is up to date.");
}

TEST_F(ManagePages, DownloadsNewestFirstAndButtons) {
    auto v = DownloadsView::make(*model, "", "/home/ann");
    EXPECT_TRUE(v.jobs.empty());
    EXPECT_FALSE(v.cancelAllShown);
    EXPECT_FALSE(v.clearEnabled);
    // rfind() with position 0 tests only for a prefix; the path that follows it differs between
    // machines.
    EXPECT_EQ(v.source.rfind("Local files: ", 0), 0u);
    // An https server is shown by its host alone, while a plain http one keeps its scheme and
    // port.
    EXPECT_EQ(DownloadsView::sourceText("https://api.quellon.example"), "api.quellon.example");
    EXPECT_EQ(DownloadsView::sourceText("http://127.0.0.1:9"), "http://127.0.0.1:9");
    // The flag adds the demand for the Team ID to the sentence; the signature check itself is
    // named in both forms.
    EXPECT_EQ(DownloadsView::signatureStep(false),
              "Every plugin must pass Apple's code signature check (codesign --verify --deep --strict).");
    EXPECT_EQ(DownloadsView::signatureStep(true), "Every plugin must pass Apple's code signature check (codesign "
                                                  "--verify --deep --strict) and carry the Quellon Team ID.");

    const auto scope = InstalledBundle::Scope::user;
    std::vector<Job> jobs;
    // The jobs are for four different products, and setJobs() only puts the records in place;
    // nothing runs yet.
    for (size_t i = 0; i < 4; ++i) jobs.push_back(Job::make(some(i).id, Job::Kind::install, {Format::vst3}, scope, wallNow()));
    jobs[0].phase = JobPhase::done();
    model->setJobs(jobs);
    v = DownloadsView::make(*model, "", "/");
    // The model keeps jobs in the order they were added, so the page lists them in reverse.
    EXPECT_EQ(v.jobs, (std::vector<std::string>{jobs[3].id, jobs[2].id, jobs[1].id, jobs[0].id}));
    // Both buttons show because the list is mixed: the first job can be cleared and the other
    // three can be cancelled.
    EXPECT_TRUE(v.cancelAllShown);
    EXPECT_TRUE(v.clearEnabled);
    // The first queued job goes at once, which starts the next; that one is asked
    // to stop, and the last never starts.
    DownloadsView::cancelAll(*model);
    // The job at index 2 is not checked here, since it had begun and can end only once the queue
    // runs.
    EXPECT_EQ(model->jobs()[1].note, "Cancelled before it started.");
    EXPECT_EQ(model->jobs()[3].note, "Cancelled before it started.");
    // Until the started job has come to its end it counts as unfinished, and the button for
    // cancelling all would still show.
    await(model->whenIdle());
    EXPECT_FALSE(DownloadsView::make(*model, "", "/").cancelAllShown);
    model->clearFinished();
    // The list is empty only if all four jobs had finished, cancelled ones included, because
    // clearFinished() leaves the others.
    EXPECT_TRUE(DownloadsView::make(*model, "", "/").jobs.empty());
}

TEST_F(ManagePages, AccountSignedOutAndIn) {
    Session s;
    s.name = "Ann";
    s.email = "ann@example.com";
    model->setSession(s);  // no refresh token: signed out
    auto v = AccountView::make(*model, "https://www.quellon.example");
    EXPECT_FALSE(v.signedIn);
    EXPECT_EQ(v.subtitle, "");
    // Only the host of the sign-in address is named, without its scheme. The test compares the
    // start of the text, not the whole.
    EXPECT_EQ(v.explanation.rfind("The Center shows a short code and opens www.quellon.example. You sign in", 0), 0u);

    s.refresh = "r";
    s.name = "ann";
    model->setSession(s);
    v = AccountView::make(*model, "https://x");
    EXPECT_TRUE(v.signedIn);
    EXPECT_EQ(v.subtitle, "Your Quellon account");
    // The letter is taken as it stands in the name and is not made upper case.
    EXPECT_EQ(v.avatarLetter, "a");
    EXPECT_TRUE(v.refreshEnabled);
    // As long as no account information has arrived there is no notice; a missing answer is not
    // taken for an unconfirmed email.
    EXPECT_FALSE(v.confirmNotice);
    AccountInfo me;
    me.verified = false;
    // The account information is stored apart from the session, so setting a new session below
    // keeps the notice.
    model->setMe(me);
    EXPECT_EQ(AccountView::make(*model, "").confirmNotice,
              "Confirm your email first: open the link we emailed to ann@example.com.");
    // With the email and the name both empty, each text must fall back to wording that reads well
    // without them, and the avatar has no letter.
    s.email = "";
    s.name = "";
    model->setSession(s);
    v = AccountView::make(*model, "");
    EXPECT_EQ(v.confirmNotice, "Confirm your email first: open the link we emailed to you.");
    EXPECT_EQ(v.name, "Signed in");
    EXPECT_EQ(v.avatarLetter, "");
}

TEST(MarketingCardView, EveryState) {
    const std::string consent = "Yes, send me offers.";
    // Builds a preference from a state and an optional start time. It is wrapped in an optional
    // because the first two rows of the table need to have none at all.
    auto pref = [](std::string state, std::optional<std::string> since = std::nullopt) {
        MarketingPref m;
        m.state = std::move(state);
        m.since = std::move(since);
        return std::optional<MarketingPref>(m);
    };
    struct Case {
        std::optional<MarketingPref> m;
        bool busy;
        std::optional<std::string> error;
        std::optional<std::string> pill;
        bool checked, enabled, notAvailable;
        std::optional<std::string> since;
        bool pending;
    };
    // The box can be used only when a preference is known and no request is busy. With none known,
    // the card says "not available" in the idle row but not in the one that is busy and has an
    // error. An unknown state such as "weird" reads as "Off". The date line belongs to "on" alone
    // and takes the first ten characters, so "2026-11-02T10:00:00Z" becomes 2026-11-02 and "2026"
    // stays whole; a start time on "pending" is ignored.
    const Case cases[] = {
        {std::nullopt, false, std::nullopt, std::nullopt, false, false, true, std::nullopt, false},
        {std::nullopt, true, "Broken.", std::nullopt, false, false, false, std::nullopt, false},
        {pref("off"), false, std::nullopt, "Off", false, true, false, std::nullopt, false},
        {pref("weird"), false, "Nope.", "Off", false, true, false, std::nullopt, false},
        {pref("pending", "2026-01-01T00:00:00Z"), false, std::nullopt, "Waiting for your confirmation", true, true,
         false, std::nullopt, true},
        {pref("on", "2026-11-02T10:00:00Z"), false, std::nullopt, "On", true, true, false, "On since 2026-11-02.", false},
        {pref("on", "2026"), true, std::nullopt, "On", true, false, false, "On since 2026.", false},
        {pref("on"), false, std::nullopt, "On", true, true, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        const auto v = MarketingCardView::make({c.m, c.busy, c.error, consent, ""});
        // Two rows have no preference, so their failures share the label "none".
        const std::string what = c.m ? c.m->state : "none";
        EXPECT_EQ(v.pill, c.pill) << what;
        EXPECT_EQ(v.checked, c.checked) << what;
        EXPECT_EQ(v.enabled, c.enabled) << what;
        EXPECT_EQ(v.notAvailable, c.notAvailable) << what;
        EXPECT_EQ(v.sinceLine, c.since) << what;
        EXPECT_EQ(v.pendingNotice.has_value(), c.pending) << what;
        EXPECT_EQ(v.error, c.error) << what;
        EXPECT_EQ(v.busy, c.busy) << what;
        EXPECT_EQ(v.label, consent);
    }
    // Without an email the sentence says "your address", so it never has a gap where the address
    // would be.
    EXPECT_EQ(MarketingCardView::make({pref("pending"), false, {}, consent, ""}).pendingNotice,
              "Check your email to confirm. We sent a link to your address. Until you click it, we send you nothing.");
    EXPECT_EQ(MarketingCardView::make({pref("pending"), false, {}, consent, "a@b.c"}).pendingNotice,
              "Check your email to confirm. We sent a link to a@b.c. Until you click it, we send you nothing.");
    // The tone of the pill follows the state: confirmed consent is ok, and waiting is a warning.
    EXPECT_EQ(MarketingCardView::make({pref("on"), false, {}, consent, ""}).tone, Tone::ok);
    EXPECT_EQ(MarketingCardView::make({pref("pending"), false, {}, consent, ""}).tone, Tone::warn);
}

TEST_F(ManagePages, MarketingClickAsksForTheOpposite) {
    Session s;
    s.refresh = "r";
    model->setSession(s);
    // Nothing known yet: a click asks to turn on, which the built-in wording refuses.
    await(MarketingCardView::click(*model));
    EXPECT_EQ(model->marketingError(),
              "The wording could not be loaded from Quellon, so this can't be turned on right now. Try Refresh.");
    // A refused click leaves the preference unknown, so the card does not show a choice that was
    // never stored.
    EXPECT_FALSE(model->marketing());
}

TEST_F(ManagePages, SignInSheetEveryState) {
    using S = SignInState;
    // The time only fills the state; the text shown for the end of the code is the one passed to
    // make(), so any moment will do.
    const Date expires = wallNow();
    model->setSignIn(S::idle());
    // Idle and starting share one panel, so the sheet does not change while the code is being
    // fetched.
    EXPECT_EQ(SignInSheetView::make(*model, "").panel, "asking");
    model->setSignIn(S::starting());
    EXPECT_EQ(SignInSheetView::make(*model, "").panel, "asking");

    // There are two addresses: the first is the page named to the user, by its host, and the
    // second carries the code and is the one openPage() opens.
    model->setSignIn(S::waiting("ABCD-EFGH", "https://www.quellon.example/activate", "https://www.quellon.example/activate?code=ABCD-EFGH", expires));
    auto v = SignInSheetView::make(*model, "14:35");
    EXPECT_EQ(v.panel, "waiting");
    EXPECT_EQ(v.lead, "Your browser opened www.quellon.example. Sign in there and check that it shows this code:");
    EXPECT_EQ(v.code, "ABCD-EFGH");
    EXPECT_EQ(v.expires, "Code ends 14:35");
    EXPECT_EQ(v.open, (ButtonSpec{"Open the page again", "ghost", "openPage"}));
    EXPECT_TRUE(v.createShown);
    EXPECT_FALSE(v.creatingNotice);
    // While the browser is expected to be open already, no button is the default one.
    EXPECT_EQ(v.defaultAction, "");

    SignInSheetView::copyCode(*model);
    EXPECT_EQ(platform->clipboard, "ABCD-EFGH");
    SignInSheetView::openPage(*model);
    EXPECT_EQ(platform->calls.back(), "open https://www.quellon.example/activate?code=ABCD-EFGH");
    // Creating an account opens the registration page instead, so the sheet can no longer say that
    // the browser is showing the code. The flag set here changes the lead, makes opening the
    // sign-in page the main and default action, and hides the create button.
    SignInSheetView::createAccount(*model);
    EXPECT_TRUE(model->creatingAccount());
    EXPECT_EQ(platform->calls.back(), "open " + model->registerURL());

    v = SignInSheetView::make(*model, "14:35");
    EXPECT_TRUE(v.creatingNotice);
    EXPECT_EQ(v.lead, "The sign-in page is www.quellon.example. It will show this code:");
    EXPECT_EQ(v.open, (ButtonSpec{"Open the sign-in page", "primary", "openPage"}));
    EXPECT_FALSE(v.createShown);
    EXPECT_EQ(v.defaultAction, "openPage");

    // A page that is not a URL stands whole; a page elsewhere is not opened.
    model->setSignIn(S::waiting("X", "quellon sign-in", "https://evil.example/phish", expires));
    EXPECT_EQ(SignInSheetView::make(*model, "").lead, "The sign-in page is quellon sign-in. It will show this code:");
    // The number of calls is compared, since the last call alone could not show that nothing was
    // added.
    const size_t before = platform->calls.size();
    SignInSheetView::openPage(*model);
    EXPECT_EQ(platform->calls.size(), before);
    // A page of a page's length is cut to the longest host name's length.
    model->setSignIn(S::waiting("X", std::string(60'000, 'p'), "https://www.quellon.example/activate", expires));
    // Text that is not a URL is shown in place of a host, so without a limit its length would be
    // that of the whole sheet text.
    EXPECT_EQ(SignInSheetView::make(*model, "").lead,
              "The sign-in page is " + std::string(SignInSheetView::hostCharacters, 'p') + ". It will show this code:");

    model->setSignIn(S::failed("The code has expired. Start again."));
    v = SignInSheetView::make(*model, "");
    EXPECT_EQ(v.panel, "failed");
    // The message of a failed sign-in is passed on word for word, and trying again becomes the
    // default action.
    EXPECT_EQ(v.failure, "The code has expired. Start again.");
    EXPECT_EQ(v.defaultAction, "tryAgain");

    // The sheet is marked as open first, so that cancel() has something to close. It must also end
    // the sign-in and drop the account flag, or the next sheet would open in a leftover state.
    model->setShowSignIn(true);
    SignInSheetView::cancel(*model);
    EXPECT_FALSE(model->showSignIn());
    EXPECT_FALSE(model->creatingAccount());
    EXPECT_EQ(model->signIn(), S::idle());
}

TEST_F(ManagePages, RemovalSheetTextsAndActions) {
    const Product& p = some(0);
    // The plan is built by hand, so no file needs to exist. It starts with no items and no
    // presets, and the cases below fill in what they need.
    Installer::RemovalPlan plan{p.id, InstalledBundle::Scope::user, {}, {}, {}, 0};
    // One path lies inside the given home and one outside it, so only the first is shortened to a
    // tilde.
    plan.items = {{"/home/ann/Library/Audio/Plug-Ins/VST3/X.vst3", Format::vst3, "Installed by the Center", {}},
                  {"/Library/Audio/Plug-Ins/Components/X.component", Format::au, "Found in the plug-in folder", {}}};
    plan.presetCount = 1;
    auto v = RemovalSheetView::make(RemovalRequest(p, plan), "/home/ann");
    EXPECT_EQ(v.title, "Uninstall " + p.bundleName + "?");
    EXPECT_EQ(v.scopeLine, "For you only \u00B7 goes to the Trash");
    EXPECT_EQ(v.confirm, "Move to Trash");
    ASSERT_EQ(v.items.size(), 2u);
    EXPECT_EQ(v.items[0], (RemovalSheetView::Item{"VST3", "~/Library/Audio/Plug-Ins/VST3/X.vst3", "Installed by the Center"}));
    EXPECT_EQ(v.items[1].path, "/Library/Audio/Plug-Ins/Components/X.component");
    EXPECT_EQ(v.emptyText, "");
    EXPECT_EQ(v.presetsLabel, "Also move my presets to the Trash (1 file)");

    // The local plan is reused for the next cases; each make() gets a request built from it at
    // that point.
    plan.scope = InstalledBundle::Scope::system;
    plan.items.clear();
    plan.presetCount = 2;
    v = RemovalSheetView::make(RemovalRequest(p, plan), "/home/ann");
    EXPECT_EQ(v.scopeLine, "For all users \u00B7 asks for your Mac password");
    EXPECT_EQ(v.confirm, "Remove for all users");
    // A plan without items can still be confirmed: the sentence says that only the records are
    // left to tidy.
    EXPECT_EQ(v.emptyText, "The files are already gone; the Center only tidies its records.");
    EXPECT_EQ(v.presetsLabel, "Also move my presets to the Trash (2 files)");
    plan.presetCount = 0;
    v = RemovalSheetView::make(RemovalRequest(p, plan), "/");
    // With no presets there is nothing to choose, so the option is replaced by a plain sentence.
    EXPECT_FALSE(v.presetsChoice);
    EXPECT_EQ(v.noPresets, "You have no saved presets for it.");

    // Cancel queues nothing; confirm queues the shown request with the choice.
    plan.items = {{"/x/X.vst3", Format::vst3, "Installed by the Center", {}}};
    model->setRemoval(RemovalRequest(p, plan));
    RemovalSheetView::cancel(*model);
    EXPECT_FALSE(model->removal());
    EXPECT_TRUE(model->jobs().empty());
    model->setRemoval(RemovalRequest(p, plan));
    // The id must be that of the request now in the model. A confirmation meant for another one
    // does nothing and leaves the sheet's request in place, as the next call shows.
    RemovalSheetView::confirmRemove(*model, "not-this-one", true);
    EXPECT_TRUE(model->jobs().empty());
    RemovalSheetView::confirmRemove(*model, model->removal()->id, true);
    EXPECT_FALSE(model->removal());
    ASSERT_EQ(model->jobs().size(), 1u);
    EXPECT_EQ(model->jobs()[0].kind, Job::Kind::remove);
    // The last argument of confirmRemove() travels into the job, so the choice about presets is
    // fixed when the job is queued.
    EXPECT_TRUE(model->jobs()[0].removePresets);
}

TEST_F(ManagePages, SupportRows) {
    model->setServer("");
    // What is known of the app and the computer is passed in, so the rows do not depend on the
    // machine running the test.
    SupportView::Facts f{"1.2.3", "com.quellon.center", "Vendor Box", "Linux Debian 12", "~/logs/Center.log"};
    auto rows = SupportView::make(*model, f).rows;
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (SupportView::Row{"Center", "1.2.3 \u00B7 com.quellon.center"}));
    EXPECT_EQ(rows[1].value, "Vendor Box \u00B7 Linux Debian 12");
    EXPECT_EQ(rows[2].value, "0 bundles, 0 products");
    // No probe has been made after start(false), so the health is unknown and reads as "checking",
    // not as unreachable.
    EXPECT_EQ(rows[3].value, " \u00B7 checking");
    EXPECT_EQ(rows[4].value, "Built-in list");
    EXPECT_EQ(rows[5].value, "~/logs/Center.log");
    // A computer that names no model: the system alone, with no separator in front.
    SupportView::Facts noModel = f;
    noModel.machine = "";
    EXPECT_EQ(SupportView::make(*model, noModel).rows[1].value, "Linux Debian 12");
    install(some(0), "1.0", {Format::vst3});
    const InstalledBundle stray{"/x/Stray.vst3", "com.quellon.unknown", "1", Format::vst3, InstalledBundle::Scope::user};
    // The same stray bundle is given twice and counts as two: the row counts entries, not distinct
    // bundles.
    model->setUnknownBundles({stray, stray});
    model->setCatalogueNote("Quellon can't be reached right now.");
    rows = SupportView::make(*model, f).rows;
    // Strays are kept out of the first number, which covers only bundles recorded under a
    // catalogue product.
    EXPECT_EQ(rows[2].value, "1 bundles, 1 products, 2 not in the catalogue");
    EXPECT_EQ(rows[4].value, "Built-in list \u00B7 Quellon can't be reached right now.");
    EXPECT_EQ(SupportView::health(true), "reachable");
    EXPECT_EQ(SupportView::health(false), "not reachable");
}

TEST_F(ManagePages, PresetsListsInstalledProductsWithPresets) {
    // These pointers lead into the model's catalogue. They stay good here because the test changes
    // only the installed map.
    std::vector<const Product*> with, without;
    for (const auto& p : model->products()) (p.presets.empty() ? without : with).push_back(&p);
    ASSERT_GE(with.size(), 2u);
    EXPECT_TRUE(PresetsView::make(*model).products.empty());
    // The later product is recorded first, so the order checked below can only come from the
    // catalogue.
    install(*with[1], "1", {Format::vst3});
    install(*with[0], "1", {Format::vst3});
    // An installed product without presets must not appear; the step is skipped if the shipped
    // catalogue has none.
    if (!without.empty()) install(*without[0], "1", {Format::vst3});
    const auto list = PresetsView::make(*model).products;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, with[0]->id);
    EXPECT_EQ(list[1].id, with[1]->id);
}

TEST(PacksView, IncludedPacksAreLeftOut) {
    Product a, b, c;
    a.id = "a";
    a.name = "Alpha";
    // Only the exact state "Included" leaves a pack out; "included" and an empty state stay. The
    // two packs called "Three" differ in their state alone.
    a.packs = {{"One", "d", "Included"}, {"Two", "d", "included"}, {"Three", "d", ""}, {"Three", "d", "Soon"}};
    b.id = "b";
    b.packs = {{"Only", "d", "Included"}};
    c.id = "c";
    c.name = "Gamma";
    // These two packs are equal in every field and end up as a single card.
    c.packs = {{"Four", "d", "Soon"}, {"Four", "d", "Soon"}};
    const auto cards = PacksView::make(std::vector<Product>{a, b, c}).cards;
    // Alpha gives three cards, b none and Gamma one, which makes four.
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].pack.title, "Two");
    EXPECT_EQ(cards[1].pack.state, "");
    EXPECT_EQ(cards[2].pack.state, "Soon");
    // The keys must differ although product and title are the same, so the state has to be part of
    // what tells two cards apart.
    EXPECT_NE(cards[1].key, cards[2].key);
    EXPECT_EQ(cards[3].forLine, "For Gamma");
    EXPECT_TRUE(PacksView::make(std::vector<Product>{b}).cards.empty());
}
