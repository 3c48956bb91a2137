/*
 * Drives one offscreen application through a fixed sequence of model states and renders a picture
 * of each. run prepares the environment and a model with its own state folder, then Run loads a
 * QML view per shot, renders it and records the file for the contact sheet. All shots share that
 * one model, so the order matters: each picture shows whatever the earlier steps left behind. The
 * plain pages come first, then search, a real install, the demo versions and, on request, the
 * signed-in screens against a mock server.
 */
#include "tools/shots/ShotsRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "core/ApiClient.h"
#include "core/MainQueue.h"
#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "core/UserFolders.h"
#include "design/DesignModule.h"
#include "design/Shots.h"
#include "model/AppModel.h"
#include "model/HeadlessPlatform.h"
#include "shell/app/ShellModule.h"
#include "bridge/ModelBridge.h"
#include "tools/SelfTestFree.h"
#include "tools/SelfTestMock.h"
#include "tools/ShotsDemo.h"

namespace fs = std::filesystem;

namespace ql::Shots {

namespace {

constexpr QSize pageSize{1440, 900};
// Upper bound for the whole wait, not per job. Running out isn't an error: the shots are then
// taken with the jobs as they stand.
constexpr auto installWait = std::chrono::seconds(120);

using ShotList = std::vector<std::pair<std::string, fs::path>>;

// What one run holds: the engine, the model and the shots taken so far.
class Run {
public:
    // bridge_ is built from the member because the parameter has already been moved from; this
    // needs model_ declared before bridge_.
    Run(fs::path dir, std::shared_ptr<AppModel> model) : dir_(std::move(dir)), model_(std::move(model)), bridge_(model_) {}

    AppModel& model() { return *model_; }
    const ShotList& shots() const { return shots_; }

    // The window's content for `route` at the page size; `stem` names the file.
    void page(const std::string& stem, Route route, bool dark) {
        // The view gets no route property. It can learn the route only through the bridge to the
        // model, so the model is set first.
        model_->setRoute(std::move(route));
        // The file name also switches the demo flag: "18-updates-demo-dark" turns it on, so
        // renaming a stem can change the picture.
        const bool demo = stem.find("demo") != std::string::npos;
        auto view = make("qrc:/shots/PageShot.qml", {{"darkScheme", dark}, {"demo", demo}});
        take(stem, view.get(), pageSize, dark, true);
        std::fflush(stdout);
    }

    // A panel or sheet at its own size, dark, without a title bar.
    void panel(const std::string& stem, const char* which, QSize size) {
        auto view = make("qrc:/shots/PanelShot.qml", {{"panel", QString::fromLatin1(which)}, {"darkScheme", true}});
        take(stem, view.get(), size, true, false);
    }

private:
    fs::path dir_;
    std::shared_ptr<AppModel> model_;
    ModelBridge bridge_;
    // Declared after bridge_ and so destroyed before it: the views' engine never outlives the
    // object they point to.
    QQmlEngine engine_;
    ShotList shots_;

    std::unique_ptr<QObject> make(const char* url, QVariantMap props) {
        props.insert("bridge", QVariant::fromValue(&bridge_));
        QQmlComponent component(&engine_, QUrl(QString::fromLatin1(url)));
        // Passing the properties at creation lets the first bindings already see the bridge. A
        // component that isn't ready or can't be created gives null, with its errors on stderr.
        std::unique_ptr<QObject> made(component.isReady() ? component.createWithInitialProperties(props) : nullptr);
        if (!made) std::fprintf(stderr, "%s\n", component.errorString().toLocal8Bit().constData());
        return made;
    }

    void take(const std::string& stem, QObject* view, QSize size, bool dark, bool titled) {
        const fs::path file = dir_ / (stem + ".png");
        // A null view or one that isn't a QQuickItem is reported as "failed" but still listed, so
        // the contact sheet is handed an entry for it and the run goes on.
        auto* item = qobject_cast<QQuickItem*>(view);
        const std::string how = item ? render(item, size, dark, titled, file) : "failed";
        shots_.emplace_back(stem, file);
        std::printf("shot %s: %s\n", stem.c_str(), how.c_str());
    }
};

struct Page {
    const char* name;
    Route route;
};

// Names are file stems without the scheme: "01-home" becomes "01-home-dark.png", and also
// "01-home-light.png" if lightPass names it.
std::vector<Page> pageTable() {
    return {{"01-home", Route::home()},
            {"02-library", Route::library()},
            {"03-product-solstice", Route::product("solstice")},
            {"04-product-mstrip", Route::product("mstrip")},
            {"05-updates", Route::updates()},
            {"06-downloads", Route::downloads()},
            {"07-presets", Route::presets()},
            {"08-soundpacks", Route::packs()},
            {"09-support", Route::support()},
            {"12-settings", Route::settings()},
            {"20-account", Route::account()}};
}

bool lightPass(const std::string& name) {
    return name == "01-home" || name == "02-library" || name == "03-product-solstice" || name == "12-settings";
}

// An empty job list counts as finished, so waitForJobs then returns at once.
bool allFinished(const AppModel& model) {
    for (const Job& job : model.jobs())
        if (!job.phase.finished()) return false;
    return true;
}

// The model applies a job's updates on the main thread, so the loop keeps turning while it waits.
void waitForJobs(const AppModel& model) {
    QElapsedTimer since;
    since.start();
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(installWait).count();
    while (!allFinished(model) && since.elapsed() < limit) runLoop(100);
}

void downloadsShots(Run& s, const fs::path& state) {
    AppModel& model = s.model();
    // Set before the install starts, so the plug-ins land under the state folder, which run clears
    // at the end, and not in the user's own folders.
    model.installRoot = state / "root";
    const Product* mstrip = model.catalogue().product("mstrip");
    if (!mstrip) return;
    model.install(*mstrip, std::vector<Format>{Format::au, Format::vst3});
    waitForJobs(model);
    s.page("15-downloads-after-install-dark", Route::downloads(), true);
    s.panel("16-downloads-panel-dark", "downloads", {360, 300});
}

void demoVersions(AppModel& model) {
    // Empties the job list so the install just made doesn't show in later shots. The rescan has to
    // follow the change of root and precede withDemoVersions, which reads the installed versions.
    model.setJobs({});
    model.installRoot = UserFolders::home();
    model.rescan();
    model.setCatalogue(withDemoVersions(model.catalogue(), model.installed()));
}

void signedInShots(Run& s, const fs::path& state) {
    std::error_code ec;
    fs::create_directories(state / "mock", ec);
    const auto mock = SelfTest::startMock(state / "mock");
    if (!mock) return;
    AppModel& model = s.model();
    // The session is stored in the state folder, apart from any session the user has. Server and
    // client are both in the model before the sign-in begins.
    auto api = std::make_shared<ApiClient>(mock->base, model.machine(), SessionStore(SecretFile(state / "session.json")));
    model.setServer(mock->base);
    model.setApi(api);

    if (const auto signedIn = SelfTest::mockSignIn(api, mock->base, model.machine())) {
        const auto& [code, session, me] = *signedIn;
        model.setSession(session);
        model.setMe(me);
        s.page("21-account-signed-in-dark", Route::account(), true);
        s.page("21-account-signed-in-light", Route::account(), false);

        // Reuses the code from the completed sign-in to show the waiting state; the session stays
        // set meanwhile.
        model.setSignIn(SignInState::waiting(code.user, code.page, code.pageWithCode, code.expires));
        s.panel("23-signin-sheet-dark", "signin", {460, 400});

        if (const Product* tessera = model.catalogue().product("tessera")) {
            const std::string home = UserFolders::home().string();
            // Written by hand instead of taken from a scan, so the sheet lists the same two
            // bundles whatever is installed. The plan is only displayed here.
            Installer::RemovalPlan plan{
                tessera->id,
                Installer::Scope::user,
                {{home + "/Library/Audio/Plug-Ins/VST3/Larkspur Tessera.vst3", Format::vst3, "Installed by the Center",
                  std::nullopt},
                 {home + "/Library/Audio/Plug-Ins/Components/Larkspur Tessera.component", Format::au,
                  "Found in the plug-in folder", std::nullopt}},
                {},
                fs::path("/"),
                3};
            // The sheet reads its request from the model; it is put back afterwards.
            model.setRemoval(RemovalRequest(*tessera, std::move(plan)));
            s.panel("24-uninstall-sheet-dark", "removal", {520, 380});
            model.setRemoval(std::nullopt);
        }
    }
    mock->stop();
}

}  // namespace

void run(const fs::path& given) {
    fs::path dir = fs::absolute(given).lexically_normal();
    // With a trailing slash the filename is empty: "/tmp/shots/" becomes "/tmp/shots", which puts
    // the state in "/tmp/shots-state" beside it and not inside it.
    if (dir.filename().empty()) dir = dir.parent_path();
    const fs::path state = dir.parent_path() / "shots-state";
    std::error_code ec;
    fs::create_directories(dir, ec);
    // Leftovers of an earlier run go before the model starts, so each run begins from the same
    // empty state.
    fs::remove_all(state, ec);
    ::setenv("QL_CENTER_DIR", state.c_str(), 1);

    // Never a window on screen, whatever display the machine has.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads these variables when the application is constructed, so they must be set before
    // that. With scaling off, the display's scale doesn't alter the picture sizes.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // Qt wants a private runtime folder; a bare start (CI, cron) has none.
        const fs::path runtime = fs::temp_directory_path() / ("qlcenter-runtime-" + std::to_string(::getuid()));
        fs::create_directories(runtime, ec);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace, ec);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    DesignModule::beforeApp();
    // QGuiApplication keeps references to argc and argv, which must stay valid as long as it
    // lives.
    static int argc = 1;
    static char name[] = "qlcenter";
    static char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ShellModule::registerTypes();

    // The model, its platform and the event loop share this one queue; work posted to it runs only
    // while the loop turns, as in waitForJobs.
    const MainQueue queue = MainQueue::shared();
    ModelBridge::driveFromEventLoop(queue);
    AppModel::Environment env;
    env.queue = queue;
    env.platform = std::make_shared<HeadlessPlatform>(queue);
    auto model = AppModel::create(std::move(env));
    model->start(false);
    Settings settings = model->settings();
    settings.downloadFolder = (state / "downloads").string();
    model->setSettings(std::move(settings));

    // Created after the application and therefore destroyed before it, as the QML engine inside
    // requires.
    Run s(dir, model);
    const auto table = pageTable();
    for (const Page& p : table) s.page(std::string(p.name) + "-dark", p.route, true);
    for (const Page& p : table)
        if (lightPass(p.name)) s.page(std::string(p.name) + "-light", p.route, false);

    // The query lives in the model, so it is set before the search page and cleared again for the
    // shots that follow.
    model->setQuery("echo");
    s.page("13-search-dark", Route::search(), true);
    model->setQuery("");
    s.page("14-product-bollard-dark", Route::product("bollard"), true);

    // The menu bar shot comes between this and demoVersions, while the install job is still in the
    // model.
    downloadsShots(s, state);
    s.panel("17-menubar-dark", "menubar", {320, 260});

    demoVersions(*model);
    s.page("18-updates-demo-dark", Route::updates(), true);
    s.page("19-library-demo-dark", Route::library(), true);

    // Only the variable's presence counts; even an empty value turns these shots on.
    if (std::getenv("QL_SHOTS_MOCK")) signedInShots(s, state);

    contactSheet(s.shots(), dir / "contact-sheet.png");
    // Only the installed files go; the rest of the state folder stays until the next run.
    fs::remove_all(state / "root", ec);
}

}  // namespace ql::Shots
