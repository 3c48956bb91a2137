// Every management page and sheet drawn at 1440 x 900 in both palettes, in
// its states; the PNGs stay in the build folder for people to look at.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <functional>

#include "GuiApp.h"
#include "design/Shots.h"
#include "design/Theme.h"
#include "model/ModelFixture.h"
#include "bridge/ModelBridge.h"

extern void qml_register_types_Quellon_Pages();

using namespace ql;
using test::distance;

namespace {

// A Qt message handler is a plain function and can't capture anything, so draw passes its list
// through this pointer. It is null except while a draw is collecting.
QStringList* warnings = nullptr;
// Keeps warnings and worse, and drops debug and info messages. Nothing is passed on to the
// previous handler, so the kept messages appear only in draw's failure text.
void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (warnings && type != QtDebugMsg && type != QtInfoMsg) warnings->append(msg);
}

// The first item of that name, or with `shown` the first one on screen.
QQuickItem* find(QQuickItem* in, const QString& name, bool shown = false) {
    // The item itself is tried before its children, depth first. isVisible is also false under a
    // hidden parent, so with `shown` a hidden item of the same name is passed over and the search
    // goes on.
    if (in->objectName() == name && (!shown || in->isVisible())) return in;
    for (QQuickItem* child : in->childItems())
        if (QQuickItem* hit = find(child, name, shown)) return hit;
    return nullptr;
}

// Its members are public because windowBehind, outside the class, uses Shot and near.
class ManageShots : public test::ModelFixture {
public:
    std::shared_ptr<AppModel> model = makeModel();
    // Declared after the model, so it is destroyed before the fixture lets go of the model.
    std::unique_ptr<ModelBridge> bridge;

    void SetUp() override {
        // The static's initialiser runs once in the process, however many tests call SetUp.
        static bool registered = [] {
            qml_register_types_Quellon_Pages();
            return true;
        }();
        (void)registered;
        model->start(false);
        model->setServer("");
        bridge = std::make_unique<ModelBridge>(model);
    }

    // One round of events can queue work for the next, so several rounds are run before anything
    // is built or drawn.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            pump();
            QCoreApplication::processEvents();
        }
    }

    // Keeps the live items beside their picture, so a test can ask where an item is and then read
    // the pixel there. Shot owns root, but not theme.
    struct Shot {
        QImage image;
        std::unique_ptr<QQuickItem> root;
        QStringList warnings;
        const Theme* theme = nullptr;
        // Gives the item's box in root coordinates, which are also the picture's pixels after draw
        // has scaled it. Hidden items are found too. A missing item records a failure and gives an
        // empty box, and the test runs on.
        QRectF rect(const char* name) const {
            QQuickItem* i = find(root.get(), QString::fromLatin1(name));
            if (!i) {
                ADD_FAILURE() << "no item " << name;
                return {};
            }
            return i->mapRectToItem(root.get(), QRectF(0, 0, i->width(), i->height()));
        }
        // False both for an item that does not exist and for one that is hidden, so an
        // EXPECT_FALSE on it accepts either.
        bool has(const char* name) const {
            return find(root.get(), QString::fromLatin1(name), true) != nullptr;
        }
        // Fractions are cut off, so (720.5, 30.9) reads pixel (720, 30).
        QColor at(QPointF p) const { return image.pixelColor(int(p.x()), int(p.y())); }
    };

    // Draws a page or sheet by its file name into "<name>-<palette>.png".
    Shot draw(const std::string& page, const std::string& name, bool dark, bool sheet = false) {
        settle();
        // Built before the message handler goes in; errors in the QML itself are reported through
        // errorString below.
        QQmlComponent component(&test::engine(), QUrl::fromLocalFile(QL_SOURCE_DIR "/tests/pagesui/ManageHost.qml"));
        Shot shot;
        shot.theme = Theme::forScheme(dark);
        QStringList seen;
        // `seen` is local, so each way out of draw must clear this pointer and put the old handler
        // back. Otherwise the next warning would be appended to a list that no longer exists.
        warnings = &seen;
        const auto previous = qInstallMessageHandler(collect);
        QObject* made = component.createWithInitialProperties(
            {{"page", QString::fromStdString(page)}, {"sheet", sheet}, {"bridge", QVariant::fromValue<QObject*>(bridge.get())}});
        EXPECT_TRUE(made) << component.errorString().toStdString();
        shot.root.reset(qobject_cast<QQuickItem*>(made));
        if (!shot.root) {
            qInstallMessageHandler(previous);
            warnings = nullptr;
            return shot;
        }
        // Lets the new page finish its queued work before the picture is taken, with warnings
        // still being collected.
        settle();
        const auto file = test::shotsFolder() / ("manage-" + name + (dark ? "-dark.png" : "-light.png"));
        const std::string how = Shots::render(shot.root.get(), QSize(1440, 900), dark, false, file);
        EXPECT_NE(how, "failed") << name;
        qInstallMessageHandler(previous);
        warnings = nullptr;
        shot.warnings = seen;
        shot.image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
        // A picture from a high-density screen is larger than the item tree; scaling it makes rect
        // and at agree again.
        if (shot.image.width() != 1440) shot.image = shot.image.scaled(1440, 900);
        EXPECT_FALSE(Shots::blank(shot.image)) << name;
        // Any warning while the page loads or draws fails the test, even if the picture looks
        // right.
        EXPECT_TRUE(seen.isEmpty()) << name << ": " << seen.join("\n").toStdString();
        return shot;
    }

    // Both palettes; `facts` checks each.
    void both(const std::string& page, const std::string& name, const std::function<void(const Shot&)>& facts,
              bool sheet = false) {
        // Each palette gets its own newly built page, so nothing carries over from light to dark
        // except the model.
        for (bool dark : {false, true}) {
            SCOPED_TRACE(name + (dark ? " dark" : " light"));
            const Shot shot = draw(page, name, dark, sheet);
            // Without a root, draw has already recorded the failure, and `facts` would have no
            // items to search.
            if (shot.root) facts(shot);
        }
    }

    // Compares within a tolerance, since blending and smoothing can shift a drawn colour slightly.
    static void near(QColor got, QColor want, int tolerance = 6) {
        EXPECT_LE(distance(got, want), tolerance) << test::describe(got) << " vs " << test::describe(want);
    }

    // Works on a copy of the installed map and sets it back whole: other products stay, and an
    // earlier entry for `p` is replaced. The paths are only entries in the model; no bundle is
    // written to them.
    void installAt(const Product& p, const std::string& version) {
        auto installed = model->installed();
        InstalledProduct ip;
        ip.bundles.push_back({"/tmp/" + p.bundleName + ".vst3", p.bundleId, version, Format::vst3, InstalledBundle::Scope::user});
        ip.bundles.push_back({"/tmp/" + p.bundleName + ".component", p.bundleId, version, Format::au, InstalledBundle::Scope::user});
        installed[p.id] = ip;
        model->setInstalled(installed);
    }
    // Sets the session only; the account's details are a separate step, setMe.
    void signIn() {
        Session s;
        s.refresh = "refresh";
        s.name = "Ada Lovelace";
        s.email = "ada@example.com";
        model->setSession(s);
    }
};

// The page background between the cards is the window's colour.
void windowBehind(const ManageShots::Shot& s) { ManageShots::near(s.at({8, 8}), s.theme->win()); }

}  // namespace

TEST_F(ManageShots, Settings) {
    both("SettingsPage", "settings", [](const Shot& s) {
        windowBehind(s);
        // The lit segment is the surface colour; the choice around it is sunken.
        const QRectF on = s.rect("settings.segment.user");
        // Three pixels in from the left edge at half height is clear of the rounded corners and of
        // a centred label.
        near(s.at(on.topLeft() + QPointF(3, on.height() / 2)), s.theme->surface());
        EXPECT_FALSE(s.has("settings.group.developer"));
    });
}

TEST_F(ManageShots, SettingsForDevelopers) {
    // Set after SetUp and kept to the end of the test, so it covers both palettes. The plain
    // Settings test expects the group to be absent.
    test::ScopedEnv dev{"QL_CENTER_SERVER", "http://127.0.0.1:9"};
    both("SettingsPage", "settings-developer", [](const Shot& s) { EXPECT_TRUE(s.has("settings.group.developer")); });
}

TEST_F(ManageShots, UpdatesInEveryList) {
    // Drawn first, while no product has been installed by this test.
    both("UpdatesPage", "updates-uptodate", [](const Shot& s) {
        windowBehind(s);
        EXPECT_TRUE(s.has("updates.upToDate"));
        EXPECT_FALSE(s.has("updates.list"));
    });
    const Product& a = model->products().at(0);
    const Product& b = model->products().at(1);
    // 0.0.1 is meant to be below any released version, so both products count as having an update.
    // `b` also gets a running update job below, so the page is drawn with one product waiting and
    // one in progress.
    installAt(a, "0.0.1");
    installAt(b, "0.0.1");
    Job job = Job::make(b.id, Job::Kind::update, {Format::vst3}, InstalledBundle::Scope::user, wallNow());
    job.phase = JobPhase::downloading();
    job.progress = 0.42;
    model->setJobs({job});
    both("UpdatesPage", "updates-available", [&](const Shot& s) {
        EXPECT_TRUE(s.has("updates.list"));
        EXPECT_TRUE(s.has(("updates.row." + a.id).c_str()));
        // The selected tab's mark is drawn in ink.
        const QRectF mark = s.rect("updates.tab.mark");
        // The tolerance of 40, against the usual 6, still accepts a mark whose ink is partly
        // blended with what lies behind it.
        near(s.at(mark.center()), s.theme->ink(), 40);
    });
}

TEST_F(ManageShots, Downloads) {
    both("DownloadsPage", "downloads-empty", [](const Shot& s) {
        EXPECT_TRUE(s.has("downloads.empty"));
        EXPECT_FALSE(s.has("downloads.cancelAll"));
    });
    std::vector<Job> jobs;
    // Needs at least three products in the catalogue; at() throws if there are fewer.
    for (size_t i = 0; i < 3; ++i)
        jobs.push_back(Job::make(model->products().at(i).id, Job::Kind::install, {Format::vst3, Format::au},
                                 InstalledBundle::Scope::user, wallNow()));
    // One job each that is done, failed and running, so a single picture shows all three kinds of
    // row.
    jobs[0].phase = JobPhase::done();
    jobs[0].progress = 1;
    jobs[1].phase = JobPhase::failed("The download was damaged.");
    jobs[1].note = "The download was damaged.";
    jobs[2].phase = JobPhase::downloading();
    jobs[2].progress = 0.6;
    // The jobs are filled in locally and handed over together, so the model never holds them half
    // set.
    model->setJobs(jobs);
    both("DownloadsPage", "downloads", [](const Shot& s) {
        EXPECT_TRUE(s.has("downloads.list"));
        EXPECT_TRUE(s.has("downloads.cancelAll"));
    });
}

TEST_F(ManageShots, AccountSignedOutAndIn) {
    both("AccountPage", "account-signedout", [](const Shot& s) { EXPECT_TRUE(s.has("account.signedOut")); });
    signIn();
    AccountInfo me;
    // An unverified address is what brings up the confirm notice checked below.
    me.verified = false;
    model->setMe(me);
    both("AccountPage", "account-signedin", [](const Shot& s) {
        EXPECT_TRUE(s.has("account.profile"));
        EXPECT_TRUE(s.has("account.confirmNotice"));
        EXPECT_TRUE(s.has("marketing.notAvailable"));
        // The warning notice sits on warnSoft.
        const QRectF notice = s.rect("account.confirmNotice");
        // Six pixels in from the right edge at half height keeps clear of the text: a notice 600 x
        // 40 is read at (594, 20) from its corner. The expected colour is the soft one laid over
        // the page's background.
        near(s.at(notice.topLeft() + QPointF(notice.width() - 6, notice.height() / 2)), test::over(s.theme->warnSoft(), s.theme->win()), 8);
    });
    // Turning on with only the built-in wording is refused with a sentence.
    model->setMarketing(true);
    // The error takes the place of the notAvailable line seen in the state before.
    both("AccountPage", "account-consent-error", [](const Shot& s) {
        EXPECT_TRUE(s.has("marketing.error"));
        EXPECT_FALSE(s.has("marketing.notAvailable"));
    });
}

TEST_F(ManageShots, SignInSheetStates) {
    // The states follow the order of a real sign-in: asking for a code, waiting for it to be
    // entered, creating an account, then failure.
    model->setSignIn(SignInState::starting());
    both("SignInSheet", "signin-asking", [](const Shot& s) { EXPECT_TRUE(s.has("signIn.asking")); }, true);
    model->setSignIn(SignInState::waiting("QLCN-7KTF", "https://www.quellon.example/activate",
                                          "https://www.quellon.example/activate?code=QLCN-7KTF", wallNow()));
    both("SignInSheet", "signin-waiting", [](const Shot& s) {
        EXPECT_TRUE(s.has("signIn.codeBox"));
        EXPECT_TRUE(s.has("signIn.createAccount"));
        const QRectF box = s.rect("signIn.codeBox");
        // Read near the box's left edge, clear of the code in the middle.
        near(s.at(box.topLeft() + QPointF(8, box.height() / 2)), s.theme->sunken(), 8);
    }, true);
    // Set on top of the waiting state, which stays as it is; the button to create an account gives
    // way to the progress line.
    model->setCreatingAccount(true);
    both("SignInSheet", "signin-creating", [](const Shot& s) {
        EXPECT_TRUE(s.has("signIn.creating"));
        EXPECT_FALSE(s.has("signIn.createAccount"));
    }, true);
    // The test does not clear the creating flag first, so the failure has to show whatever that
    // flag holds.
    model->setSignIn(SignInState::failed("The code has expired. Start again."));
    both("SignInSheet", "signin-failed", [](const Shot& s) {
        EXPECT_TRUE(s.has("signIn.failure"));
        const QRectF notice = s.rect("signIn.failure");
        // A sheet lies on the surface colour, so the notice is blended over that and not over the
        // window colour as on the account page.
        near(s.at(notice.topLeft() + QPointF(notice.width() - 6, notice.height() / 2)), test::over(s.theme->badSoft(), s.theme->surface()), 8);
    }, true);
}

TEST_F(ManageShots, RemovalSheet) {
    const Product& p = model->products().at(0);
    Installer::RemovalPlan plan{p.id, InstalledBundle::Scope::user, {}, {}, {}, 3};
    // The sheet is drawn from the plan alone; the test puts no files at these paths. The two items
    // differ in format and in the note on where they came from.
    plan.items = {{model->installRoot / "Library/Audio/Plug-Ins/VST3" / (p.bundleName + ".vst3"), Format::vst3,
                   "Installed by the Center", {}},
                  {model->installRoot / "Library/Audio/Plug-Ins/Components" / (p.bundleName + ".component"), Format::au,
                   "Found in the plug-in folder", {}}};
    model->setRemoval(RemovalRequest(p, plan));
    both("RemovalSheet", "removal-user", [](const Shot& s) {
        EXPECT_TRUE(s.has("removal.presets"));
        EXPECT_TRUE(s.has("removal.rule"));
    }, true);
    // The same plan is reused for the opposite case: system scope, nothing to remove and no
    // presets, so both the empty line and the noPresets line must show.
    plan.scope = InstalledBundle::Scope::system;
    plan.items.clear();
    plan.presetCount = 0;
    model->setRemoval(RemovalRequest(p, plan));
    both("RemovalSheet", "removal-system", [](const Shot& s) {
        EXPECT_TRUE(s.has("removal.empty"));
        EXPECT_TRUE(s.has("removal.noPresets"));
    }, true);
}

TEST_F(ManageShots, SupportPresetsPacks) {
    both("SupportPage", "support", [](const Shot& s) {
        windowBehind(s);
        EXPECT_TRUE(s.has("support.summary"));
    });
    // One product with presets is enough to fill the page. It is installed at its own latest
    // version, so no update is pending for it.
    for (const auto& p : model->products())
        if (!p.presets.empty()) {
            installAt(p, p.latest);
            break;
        }
    both("PresetsPage", "presets", [](const Shot& s) {
        EXPECT_TRUE(s.has("presets.grid"));
        EXPECT_TRUE(s.has("presets.section"));
    });
    // Needs no state of its own: the page is expected to show its comingSoon item with the model
    // as the steps above left it.
    both("PacksPage", "packs", [](const Shot& s) { EXPECT_TRUE(s.has("packs.comingSoon")); });
}
