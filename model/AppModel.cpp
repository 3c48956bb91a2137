/*
 * Keeps the application's state on the main queue and derives from it what the window shows. The
 * catalogue, the scan of installed bundles and the job list are the three inputs, and the product
 * queries and the status line are computed from them on demand. start publishes the shipped
 * catalogue and a first scan, then a live start adds the repeating tick, the server check and a
 * catalogue refresh. Slow work goes to a worker through spawn, and its result returns to the main
 * queue through a weak pointer, so a pending answer does not keep the model alive. Observers are
 * told before a published field changes, not after.
 */
#include "model/AppModel.h"

#include <algorithm>
#include <cstdlib>

#include "core/BundledCatalogueSource.h"
#include "core/DeveloperConfig.h"
#include "core/Log.h"
#include "core/ServerProbe.h"
#include "core/SessionStore.h"
#include "core/Unicode.h"
#include "core/UserFolders.h"
#include "core/Version.h"
#include "engine/AnyFetcher.h"
#include "engine/LocalFetcher.h"
#include "engine/Scanner.h"
#include "engine/ServiceFetcher.h"
#include "model/HeadlessPlatform.h"
#include "model/MachineIdentifier.h"
#include "platform/AdminPromptRunner.h"
#include "platform/DirectRunner.h"

namespace ql {

namespace {

constexpr auto tickInterval = std::chrono::seconds(4);
constexpr auto toastTime = std::chrono::milliseconds(4500);
constexpr auto catalogueMaxAge = std::chrono::seconds(21600);
constexpr auto autoRefreshSpacing = std::chrono::seconds(600);
// How long the end of the model waits, in all, for its workers to stop.
constexpr auto workerStopWait = std::chrono::seconds(5);

// An environment variable that is set, not empty and an absolute path.
std::optional<std::filesystem::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

}  // namespace

std::shared_ptr<AppModel> AppModel::create() { return create(Environment{}); }

// The gaps in the environment are filled before construction because the constructor already calls
// now(). A caller's queue is carried into the default scheduler and platform, so replacing the
// queue alone is enough to move both.
std::shared_ptr<AppModel> AppModel::create(Environment env) {
    if (!env.scheduler) env.scheduler = std::make_shared<Scheduler>(env.queue);
    if (!env.now) env.now = [] { return std::chrono::system_clock::now(); };
    if (!env.platform) env.platform = std::make_shared<HeadlessPlatform>(env.queue);
    return std::shared_ptr<AppModel>(new AppModel(std::move(env)));
}

// Nothing asynchronous may start here: weak_from_this yields an empty pointer until create has put
// the object into its shared_ptr, and callbacks built on it would do nothing. lastScan_ gets the
// present time although no scan has run yet, and the install roots are defaults that start may
// replace.
AppModel::AppModel(Environment env) : env_(std::move(env)) {
    settings_ = Settings::load();
    session_ = SessionStore().load();
    installRoot = UserFolders::home();
    systemRoot = "/";
    sharedFolder = ServerProbe::defaultSharedFolder();
    lastScan_ = now();
}

AppModel::~AppModel() {
    if (timer_) env_.scheduler->cancel(*timer_);
    for (const auto id : toastTimers_) env_.scheduler->cancel(id);
    // A worker left running would go on polling, downloading or saving a
    // session for a model that is gone, and use what its owner frees: stop
    // each at its next safe point and wait for it, within one bound.
    for (const auto& w : workers_) w.cancel();
    // All workers are told to stop before the first wait, so they wind down side by side. The
    // deadline is a fixed moment shared by them all: if the first takes 3 of the 5 seconds, 2
    // remain for the others together.
    const auto deadline = std::chrono::steady_clock::now() + workerStopWait;
    for (const auto& w : workers_)
        if (!w.wait(deadline)) Log::write("a worker did not stop in time");
}

void AppModel::keepWorker(std::function<void()> cancel,
                          std::function<bool(std::chrono::steady_clock::time_point)> wait) {
    // Those that have ended need no stop.
    const auto now = std::chrono::steady_clock::time_point::min();
    // A deadline at the minimum time point has long passed, so wait only reports whether the
    // worker has ended. Pruning happens just when a new worker is added, so ended ones can stay
    // listed until then.
    std::erase_if(workers_, [now](const Worker& w) { return w.wait(now); });
    workers_.push_back(Worker{std::move(cancel), std::move(wait)});
}

// --- Collaborators ---

const std::string& AppModel::server() {
    // An empty answer is also kept, so a computer without a server is probed once. The client
    // takes the base when it is made, so setServer has to come before the first api() to have an
    // effect on it.
    if (!server_) server_ = ServerProbe::serverInUse(sharedFolder);
    return *server_;
}

// Found when first asked for, by the first request or report: deriving it
// needs the crypto library, which a start that only shows the window never loads.
const std::string& AppModel::machine() const {
    // call_once lets this const method fill the mutable field exactly once, even if two threads
    // ask together. If finding the identifier throws, the flag stays unset and the next call tries
    // again.
    std::call_once(machineFound_, [this] { machine_ = env_.machine ? *env_.machine : MachineIdentifier::current(); });
    return machine_;
}

std::shared_ptr<ApiClient> AppModel::api() {
    // A client given through setApi is returned as it is, without the session handler that makeApi
    // installs.
    if (!api_) api_ = makeApi();
    return api_;
}

std::shared_ptr<ApiClient> AppModel::makeApi() {
    auto client = std::make_shared<ApiClient>(server(), machine(), SessionStore());
    // Installed at once, so that no renewal that ends before the next turn is
    // missed. It runs on the renewal's thread: hand the session to the main queue.
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The queue is copied into the handler so that the renewal's thread need not touch the model.
    // The weak pointer is locked only inside the posted block: locking it on the other thread
    // could leave that thread holding the last reference and run the destructor there.
    MainQueue queue = env_.queue;
    client->setOnSession([weak, queue](const Session& session) {
        queue.post([weak, session] {
            if (auto model = weak.lock()) model->sessionChanged(session);
        });
    });
    return client;
}

DownloadCache AppModel::cache() const {
    return DownloadCache(settings_.usableDownloadFolder());
}

// With no server the service fetcher stays empty and no client is made, which leaves local
// fetching. The roots, cache and runner are taken at this call, so an installer made earlier keeps
// the values it was given.
Installer AppModel::installer() {
    std::optional<ServiceFetcher> service;
    if (!server().empty()) service.emplace(api());
    auto fetcher = std::make_shared<AnyFetcher>(std::move(service), LocalFetcher());
    std::shared_ptr<const PrivilegeRunner> runner = runnerOverride;
    if (!runner) runner = std::make_shared<AdminPromptRunner>();
    return Installer(installRoot, systemRoot, std::move(fetcher), cache(), receipts, std::move(runner));
}

void AppModel::applyAppearance() { env_.platform->applyAppearance(settings_.appearance); }

void AppModel::setSettings(Settings value) {
    willChange();
    // Both comparisons must come before the move below, which overwrites the old record. Observers
    // have been told by then, even when the two records are equal.
    const bool differs = !(value == settings_);
    // Asking the desktop again is only worth it when the appearance is what changed.
    const bool looks = value.appearance != settings_.appearance;
    settings_ = std::move(value);
    if (differs) {
        settings_.save();
        if (looks) applyAppearance();
    }
}

void AppModel::updateSettings(const std::function<void(Settings&)>& change) {
    Settings next = settings_;
    change(next);
    setSettings(std::move(next));
}

void AppModel::flash(std::string text) {
    assign(toast_, std::optional<std::string>(text));
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The callback needs its own timer id to strike itself off the list, but postAfter returns
    // that id only after the callback has been built. The shared cell starts at 0 and is filled on
    // return.
    auto id = std::make_shared<Scheduler::TimerId>(0);
    *id = env_.scheduler->postAfter(toastTime, [weak, text, id] {
        auto model = weak.lock();
        if (!model) return;
        std::erase(model->toastTimers_, *id);
        // A newer message is left alone. With A shown at 0 s and B at 2 s, A's timer at 4.5 s
        // finds B and does nothing, and B's timer clears it at 6.5 s.
        if (model->toast_ == text) model->assign(model->toast_, std::optional<std::string>());
    });
    toastTimers_.push_back(*id);
}

// --- Session ---

void AppModel::sessionChanged(const Session& next) {
    // Read before setSession replaces the session, as both later decisions depend on the change
    // from the old state to the new.
    const bool wasSignedIn = session_.signedIn();
    // A renewal only follows a session signed in here; one that ends after
    // the sign-out must not sign the user back in.
    if (!wasSignedIn && next.signedIn()) {
        // Ignoring the session in memory is not enough: the constructor loads the stored one, so a
        // late renewal left in the store would sign the user in at the next start.
        api()->sessions().clear();
        return;
    }
    setSession(next);
    // The profile belongs to the session that ended, so it goes too. A renewal that stays signed
    // in keeps it and shows no message.
    if (wasSignedIn && !next.signedIn()) {
        setMe(std::nullopt);
        flash("Your sign-in has ended. Sign in again to see your account.");
    }
}

// --- Navigation ---

void AppModel::go(const Route& route) {
    // Going to the current page adds no history entry, so a step back always leads to a different
    // page than the one opened by go.
    if (route == route_) return;
    willChange();
    // The history lists have no assigning setters, so observers are told by hand before each one
    // changes.
    back_.push_back(route_);
    willChange();
    // A new destination starts a new branch. From home to A to B, then back to A, the forward list
    // holds B; going to C empties it and leaves home and A behind C.
    forward_.clear();
    setRoute(route);
    if (route.kind() != Route::Kind::search) setQuery("");
}

void AppModel::goBack() { travel(back_, forward_); }

void AppModel::goForward() { travel(forward_, back_); }

// Serves both directions with the lists swapped. With home and A in the back list and B shown,
// goBack shows A, keeps home behind it and puts B in the forward list. The query is left untouched
// here, unlike in go.
void AppModel::travel(std::vector<Route>& from, std::vector<Route>& to) {
    if (from.empty()) return;
    willChange();
    Route next = from.back();
    from.pop_back();
    willChange();
    to.push_back(route_);
    setRoute(std::move(next));
}

// --- Start-up, tick and catalogue ---

void AppModel::start(bool live) {
    const std::string base = server();
    if (DeveloperConfig::isLocal(base)) {
        // Test roots only for a local server, and only as real absolute folders:
        // an empty value would otherwise mean the working directory.
        const auto user = absoluteEnv("QL_CENTER_USER_ROOT");
        const auto system = absoluteEnv("QL_CENTER_SYSTEM_ROOT");
        // Both roots must be given, or neither is used; one alone would mix a test folder with a
        // real one. The runner changes along with them, replacing the administrator prompt.
        if (user && system) {
            installRoot = *user;
            systemRoot = *system;
            runnerOverride = std::make_shared<DirectRunner>();
        }
    }
    Catalogue shipped = Catalogue::empty();
    // A shipped catalogue that cannot be loaded does not stop the start: the empty one is
    // published, and a later refresh can fill it. The scan has to follow, since it sorts bundles
    // by the products in the catalogue.
    try {
        shipped = BundledCatalogueSource().load();
    } catch (...) {
    }
    setCatalogue(std::move(shipped));
    rescan();
    if (!live) return;

    applyAppearance();
    // A second live start replaces the timer instead of adding another tick.
    if (timer_) env_.scheduler->cancel(*timer_);
    std::weak_ptr<AppModel> weak = weak_from_this();
    timer_ = env_.scheduler->repeat(tickInterval, [weak] {
        if (auto model = weak.lock()) model->tick();
    });
    checkServer();
    // The sign-in state is tested when the refresh ends, not when it begins, so a sign-out in
    // between prevents the profile request.
    refreshCatalogue().then([weak] {
        if (auto m = weak.lock(); m && m->session().signedIn()) m->loadMe();
    });
    if (settings_.checkUpdatesOnLaunch) checkCenterUpdate(true);
}

void AppModel::rescan() {
    auto found = Scanner(installRoot, systemRoot).byProduct(catalogue_);
    setInstalled(std::move(found.known));
    setUnknownBundles(std::move(found.unknown));
    assign(dawsRunning_, env_.platform->runningHosts());
    assign(lastScan_, now());
}

void AppModel::tick() {
    assign(dawsRunning_, env_.platform->runningHosts());
    // The refresh waits until no music app runs. Under a root that is not the real home it does
    // not run at all, and the flag stays set.
    if (auRefreshPending_ && dawsRunning_.empty() && Installer::isRealHome(installRoot)) {
        env_.platform->refreshAudioUnits();
        setAuRefreshPending(false);
        flash("Audio Units refreshed. Your music apps will see the change.");
    }
    const bool waiting = std::any_of(jobs_.begin(), jobs_.end(),
                                     [](const Job& j) { return j.phase.kind() == JobPhase::Kind::queued; });
    // A scan during a job could catch a bundle half in place, and queued jobs hold it back too,
    // which covers the gap between two jobs.
    if (!running_ && !waiting) {
        const auto before = installed_;
        rescan();
        if (!(installed_ == before)) willChange();
    }
    if (settings_.checkUpdatesOnLaunch) {
        const Date t = now();
        // 21600 seconds are six hours: after a check that ended at 08:00, the catalogue counts as
        // old once 14:00 has passed. lastCheck_ moves when a refresh ends, even one without
        // products.
        const bool old = !lastCheck_ || t > *lastCheck_ + catalogueMaxAge;
        // lastCheck_ does not move while a refresh is still running, so age alone would let every
        // 4-second tick start another. This gap keeps automatic attempts more than ten minutes
        // apart.
        const bool spaced = !lastAutoCheck_ || t > *lastAutoCheck_ + autoRefreshSpacing;
        if (old && spaced) {
            lastAutoCheck_ = t;
            refreshCatalogue();
        }
    }
}

Task<void> AppModel::checkServer() {
    ServerProbe probe{server()};
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The worker gets its own copy of the probe and no access to the model. Until the answer
    // arrives serverHealth_ stays unset, which systemStatus does not count as offline.
    return spawn<std::pair<bool, std::string>>([probe](std::stop_token stop) { return probe.health(stop); })
        .then([weak](const std::pair<bool, std::string>& answer) {
            if (auto model = weak.lock()) model->assign(model->serverHealth_, std::optional<bool>(answer.first));
        });
}

Task<void> AppModel::refreshCatalogue() {
    ++refreshesInFlight_;
    assign(checking_, true);
    // Numbers are given in starting order. If attempt 2 ends first, refreshShown_ becomes 2, and
    // attempt 1 then fails the comparison, so its catalogue is dropped.
    const uint64_t attempt = ++refreshStarted_;
    CatalogueLoader loader(server().empty() ? nullptr : api());
    std::weak_ptr<AppModel> weak = weak_from_this();
    return spawn<CatalogueLoader::Result>([loader](std::stop_token stop) { return loader.load(stop); })
        .then([weak, attempt](const CatalogueLoader::Result& result) {
            auto model = weak.lock();
            if (!model) return;
            model->refreshesInFlight_ = std::max(0, model->refreshesInFlight_ - 1);
            // Overlapping refreshes share one indicator, which goes out when the last of them
            // ends.
            model->assign(model->checking_, model->refreshesInFlight_ > 0);
            // An older refresh that ends after a newer one was shown changes nothing shown.
            if (attempt > model->refreshShown_) {
                model->refreshShown_ = attempt;
                // A result without products leaves the catalogue on show in place and only records
                // the note as an error, so a failed refresh does not empty the window.
                if (!result.catalogue.products.empty()) {
                    model->setCatalogue(result.catalogue);
                    model->setCatalogueError(std::nullopt);
                } else {
                    model->setCatalogueError(result.note);
                }
                model->setCatalogueOrigin(result.origin);
                model->setCatalogueNote(result.note);
            }
            model->assign(model->lastCheck_, std::optional<Date>(model->now()));
            // The scan comes before the notification, because finding updates takes both the new
            // catalogue and the installed versions matched against it.
            model->rescan();
            model->notifyUpdatesIfNeeded();
        });
}

void AppModel::loadCatalogue() { refreshCatalogue(); }

// --- Product queries ---

const InstalledProduct* AppModel::inst(const Product& product) const {
    // The pointer refers into installed_, so it must not be kept across a rescan or setInstalled,
    // which replace the whole map.
    auto it = installed_.find(product.id);
    return it == installed_.end() ? nullptr : &it->second;
}

bool AppModel::hasUpdate(const Product& product) const {
    const auto* found = inst(product);
    if (!found) return false;
    // An installed product whose version cannot be told is not offered an update.
    const std::string version = found->version();
    return !version.empty() && Version::less(version, product.latest);
}

std::vector<Product> AppModel::updates() const {
    std::vector<Product> out;
    for (const auto& p : catalogue_.products)
        if (hasUpdate(p)) out.push_back(p);
    return out;
}

std::vector<Product> AppModel::installedProducts() const {
    std::vector<Product> out;
    for (const auto& p : catalogue_.products)
        if (isInstalled(p)) out.push_back(p);
    return out;
}

std::optional<Job> AppModel::job(const Product& product) const {
    // Searched from the newest end, so the latest unfinished job for the product wins. The caller
    // gets a copy that does not follow later progress.
    for (auto it = jobs_.rbegin(); it != jobs_.rend(); ++it)
        if (it->productId == product.id && !it->phase.finished()) return *it;
    return std::nullopt;
}

std::vector<Job> AppModel::activeJobs() const {
    std::vector<Job> out;
    for (const auto& j : jobs_)
        if (!j.phase.finished()) out.push_back(j);
    return out;
}

// Unfinished jobs count equally, whatever their size: progress of 0.5 and 0 gives 0.25. A job that
// finishes leaves the average, so the value can fall; no value means nothing is active, which
// differs from 0.
std::optional<double> AppModel::overallProgress() const {
    double sum = 0;
    size_t count = 0;
    for (const auto& j : jobs_) {
        if (j.phase.finished()) continue;
        sum += j.progress;
        ++count;
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

// The order of the tests is the order of importance, as the first match is returned. Active jobs
// hide a pending Audio Unit refresh, which in turn hides a missing catalogue, and the server's
// state comes last.
std::pair<std::string, Pill::Tone> AppModel::systemStatus() const {
    size_t active = 0;
    for (const auto& j : jobs_) {
        if (j.phase.finished()) continue;
        ++active;
    }
    // A separate pass, so that a job waiting for the password is reported even when other active
    // jobs stand before it. If its product has left the catalogue, the text ends without a name.
    for (const auto& j : jobs_) {
        if (j.phase.finished() || j.phase.kind() != JobPhase::Kind::waitingForPassword) continue;
        std::string text = "Waiting for your Mac password \u00B7 ";
        if (const auto* p = product(j.productId)) text += p->name;
        return {text, Pill::Tone::warn};
    }
    if (active > 0)
        return {"Working \u00B7 " + std::to_string(active) + " item" + (active == 1 ? "" : "s"), Pill::Tone::warn};
    if (auRefreshPending_)
        return {"AU refresh waits for " + (dawsRunning_.empty() ? std::string("your music app") : dawsRunning_.front()),
                Pill::Tone::warn};
    if (catalogueError_) return {"Catalogue missing", Pill::Tone::bad};
    if (!serverHealth_ || *serverHealth_) return {"System ready", Pill::Tone::ok};
    return {"Offline \u00B7 your plugins still work", Pill::Tone::warn};
}

std::vector<Product> AppModel::searchResults(std::string_view query) const {
    // The query is matched as one piece, not word by word. A blank one finds nothing rather than
    // everything.
    const std::string needle = Unicode::lowercased(Unicode::trimmingWhitespace(query));
    std::vector<Product> out;
    if (needle.empty()) return out;
    for (const auto& p : catalogue_.products) {
        // The fields are joined with spaces, so a query may run across two neighbours, such as the
        // end of the name and the start of the category.
        const std::string hay =
            Unicode::lowercased(p.name + " " + p.category + " " + p.tagline + " " + p.kindLabel() + " " + p.bundleName);
        if (hay.find(needle) != std::string::npos) out.push_back(p);
    }
    return out;
}

std::vector<Format> AppModel::defaultFormats(const Product& product) const {
    const auto downloadable = product.downloadable();
    auto offered = [&](Format f) { return std::find(downloadable.begin(), downloadable.end(), f) != downloadable.end(); };
    std::vector<Format> chosen;
    // The result follows the order of the user's settings, limited to what the product offers.
    for (Format f : settings_.formats)
        if (offered(f)) chosen.push_back(f);
    if (!chosen.empty()) return chosen;
    // Reached when none of the preferred formats is offered. The app is left out here, so a
    // product offering only an app gives an empty list unless the settings include that format.
    for (Format f : downloadable)
        if (f != Format::app) chosen.push_back(f);
    return chosen;
}

}  // namespace ql
