#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ApiClient.h"
#include "core/Catalogue.h"
#include "core/CatalogueLoader.h"
#include "core/IsoDate.h"
#include "core/MainQueue.h"
#include "core/PillTone.h"
#include "core/Scheduler.h"
#include "core/Session.h"
#include "core/Task.h"
#include "engine/DownloadCache.h"
#include "engine/InstalledBundle.h"
#include "engine/InstalledProduct.h"
#include "engine/Installer.h"
#include "engine/ReceiptStore.h"
#include "model/AccountInfo.h"
#include "model/AccountService.h"
#include "model/CenterUpdate.h"
#include "model/ChangeSignal.h"
#include "model/ConsentText.h"
#include "model/FailureNote.h"
#include "model/Job.h"
#include "model/MarketingPref.h"
#include "model/Platform.h"
#include "model/RemovalRequest.h"
#include "model/Route.h"
#include "model/Settings.h"
#include "model/SignInState.h"
#include "platform/PrivilegeRunner.h"

namespace ql {

// The application's one state object. Everything here runs on the main
// queue; work elsewhere posts its result back and holds the model weakly.
//
// Published properties are read with `x()` and assigned with `setX()`; each
// assignment fires `objectWillChange` first, whether or not the value
// differs. Plain properties change without a word.
class AppModel : public std::enable_shared_from_this<AppModel> {
public:
    using Scope = InstalledBundle::Scope;

    // What the model needs of its surroundings; tests put in a virtual clock,
    // a fake desktop and their own queue.
    struct Environment {
        MainQueue queue = MainQueue::shared();
        std::shared_ptr<Scheduler> scheduler;  // default: the real clock on `queue`
        std::function<Date()> now;             // default: the system's wall clock
        std::shared_ptr<Platform> platform;    // default: the headless desktop
        std::optional<std::string> machine;    // default: this computer's identifier
    };

    // Reads the settings, the session and the receipts' place; starts nothing.
    static std::shared_ptr<AppModel> create();
    static std::shared_ptr<AppModel> create(Environment env);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ChangeSignal objectWillChange;

    // --- Surroundings ---
    const MainQueue& queue() const { return env_.queue; }
    Scheduler& scheduler() const { return *env_.scheduler; }
    Platform& platform() const { return *env_.platform; }
    Date now() const { return env_.now(); }

    // --- Published state ---
    const Catalogue& catalogue() const { return catalogue_; }
    void setCatalogue(Catalogue value) { assign(catalogue_, std::move(value)); }
    const std::optional<std::string>& catalogueError() const { return catalogueError_; }
    void setCatalogueError(std::optional<std::string> value) { assign(catalogueError_, std::move(value)); }
    const CatalogueLoader::Origin& catalogueOrigin() const { return catalogueOrigin_; }
    void setCatalogueOrigin(CatalogueLoader::Origin value) { assign(catalogueOrigin_, value); }
    const std::optional<std::string>& catalogueNote() const { return catalogueNote_; }
    void setCatalogueNote(std::optional<std::string> value) { assign(catalogueNote_, std::move(value)); }
    const std::map<std::string, InstalledProduct>& installed() const { return installed_; }
    void setInstalled(std::map<std::string, InstalledProduct> value) { assign(installed_, std::move(value)); }
    const std::vector<InstalledBundle>& unknownBundles() const { return unknownBundles_; }
    void setUnknownBundles(std::vector<InstalledBundle> value) { assign(unknownBundles_, std::move(value)); }
    const std::vector<Job>& jobs() const { return jobs_; }
    void setJobs(std::vector<Job> value) { assign(jobs_, std::move(value)); }
    const Route& route() const { return route_; }
    void setRoute(Route value) { assign(route_, std::move(value)); }
    const std::vector<Route>& back() const { return back_; }
    const std::vector<Route>& forward() const { return forward_; }
    const std::string& query() const { return query_; }
    void setQuery(std::string value) { assign(query_, std::move(value)); }
    const Settings& settings() const { return settings_; }
    // Saves and re-applies the appearance only when the record differs.
    void setSettings(Settings value);
    // One field changed in place counts as an assignment of the whole record.
    void updateSettings(const std::function<void(Settings&)>& change);
    const std::vector<std::string>& dawsRunning() const { return dawsRunning_; }
    bool auRefreshPending() const { return auRefreshPending_; }
    void setAuRefreshPending(bool value) { assign(auRefreshPending_, value); }
    Date lastScan() const { return lastScan_; }
    const std::optional<Date>& lastCheck() const { return lastCheck_; }
    bool checking() const { return checking_; }
    const std::optional<bool>& serverHealth() const { return serverHealth_; }
    bool showDownloads() const { return showDownloads_; }
    void setShowDownloads(bool value) { assign(showDownloads_, value); }
    int slide() const { return slide_; }
    void setSlide(int value) { assign(slide_, value); }
    const std::optional<std::string>& toast() const { return toast_; }
    const std::optional<RemovalRequest>& removal() const { return removal_; }
    void setRemoval(std::optional<RemovalRequest> value) { assign(removal_, std::move(value)); }
    const Session& session() const { return session_; }
    void setSession(Session value) { assign(session_, std::move(value)); }
    const std::optional<AccountInfo>& me() const { return me_; }
    void setMe(std::optional<AccountInfo> value) { assign(me_, std::move(value)); }
    const std::optional<std::string>& meError() const { return meError_; }
    bool loadingMe() const { return loadingMe_; }
    const SignInState& signIn() const { return signIn_; }
    void setSignIn(SignInState value) { assign(signIn_, std::move(value)); }
    bool showSignIn() const { return showSignIn_; }
    void setShowSignIn(bool value) { assign(showSignIn_, value); }
    bool creatingAccount() const { return creatingAccount_; }
    void setCreatingAccount(bool value) { assign(creatingAccount_, value); }
    const std::optional<MarketingPref>& marketing() const { return marketing_; }
    const ConsentText& consent() const { return consent_; }
    bool marketingBusy() const { return marketingBusy_; }
    const std::optional<std::string>& marketingError() const { return marketingError_; }
    const std::optional<CenterUpdate>& centerUpdate() const { return centerUpdate_; }
    const std::optional<std::string>& centerUpdateNote() const { return centerUpdateNote_; }

    // --- Plain state ---
    const std::string& machine() const;
    std::filesystem::path installRoot;
    std::filesystem::path systemRoot = "/";
    std::shared_ptr<const PrivilegeRunner> runnerOverride;
    ReceiptStore receipts;
    std::filesystem::path sharedFolder;
    bool running() const { return running_; }

    // --- Collaborators ---
    // The server base, resolved on first read; empty means no server.
    const std::string& server();
    void setServer(std::string base) { server_ = std::move(base); }
    // The one web-service client, made on first read.
    std::shared_ptr<ApiClient> api();
    void setApi(std::shared_ptr<ApiClient> client) { api_ = std::move(client); }
    // Made afresh on every read, so a changed setting takes effect at once.
    DownloadCache cache() const;
    Installer installer();

    void applyAppearance();
    void flash(std::string text);

    // --- Account: sign-in, profile, consent, links ---
    // The web-service client stored a renewed session or ended one.
    void sessionChanged(const Session& session);
    // The account calls over the current client, with the model's clocks.
    AccountService accountService();
    // Resolves when the attempt has ended, whatever its outcome.
    Task<void> startSignIn(bool openPage = true);
    void cancelSignIn();
    // Resolves once the session is gone here and at the service.
    Task<void> signOut();
    // The maker's web site as the Center uses it: a local server is its own site.
    std::string webBase();
    std::string registerURL() { return webBase() + "/register?" + "source=center"; }
    void createFreeAccount();
    // Whether a page named by the service may be opened: the maker's site over
    // https, or the local server itself.
    bool pageIsExpected(const std::string& page);
    // Never fails; resolves once `me`, the wording and the preference are applied.
    Task<void> loadMe();
    Task<void> loadPreferences();
    // Resolves when the change has been applied (at once when it is refused here).
    Task<void> setMarketing(bool on);
    // A link the system opened the Center with.
    void handleLink(const std::string& url);

    // --- Update feed, notifications, login item, diagnostics ---
    // Fetches the update feed; a newer build lands in centerUpdate. `quiet`
    // shows no toast. Never fails.
    Task<void> checkCenterUpdate(bool quiet);
    // Loads centerUpdate into the Downloads folder, continuing a part file
    // left by an earlier try; a second one while one runs is refused.
    Task<void> downloadCenterUpdate();
    // One notification for the product updates not announced before.
    void notifyUpdatesIfNeeded();
    // The desktop's own login-item state, read afresh each time.
    bool openAtLogin() const;
    void setOpenAtLogin(bool on);
    // Saves the diagnostics report where the user chooses.
    Task<void> exportDiagnostics();
    // Sends the report as it is now; the report id goes on the clipboard.
    Task<void> sendDiagnostics();

    // --- Navigation ---
    void go(const Route& route);
    void open(const std::string& id) { go(Route::product(id)); }
    void goBack();
    void goForward();

    // --- Start-up, tick and catalogue ---
    void start(bool live = true);
    void rescan();
    Task<void> checkServer();
    // Resolves once the refreshed catalogue, its origin and the rescan are published.
    Task<void> refreshCatalogue();
    void loadCatalogue();
    // The timer's work; public so that tests and the window's menu can drive it.
    void tick();

    // --- Product queries ---
    const std::vector<Product>& products() const { return catalogue_.products; }
    const Product* product(std::string_view id) const { return catalogue_.product(id); }
    const InstalledProduct* inst(const Product& product) const;
    bool isInstalled(const Product& product) const { return inst(product) != nullptr; }
    bool hasUpdate(const Product& product) const;
    bool canDownload(const Product& product) const { return !product.downloadable().empty(); }
    std::vector<Product> updates() const;
    std::vector<Product> installedProducts() const;
    std::optional<Job> job(const Product& product) const;
    std::vector<Job> activeJobs() const;
    std::optional<double> overallProgress() const;
    std::pair<std::string, Pill::Tone> systemStatus() const;
    std::vector<Product> searchResults(std::string_view query) const;
    std::vector<Format> defaultFormats(const Product& product) const;

    // --- Jobs ---
    void install(const Product& product, std::optional<std::vector<Format>> formats = std::nullopt,
                 std::optional<Job::Kind> kind = std::nullopt, std::optional<Scope> scope = std::nullopt);
    void get(const Product& product, std::optional<std::vector<Format>> formats = std::nullopt,
             std::optional<Scope> scope = std::nullopt) {
        install(product, std::move(formats), std::nullopt, scope);
    }
    void update(const Product& product);
    void repair(const Product& product);
    void updateAll();
    void askRemove(const Product& product, const std::vector<Format>& formats, std::optional<Scope> scope = std::nullopt);
    void remove(const Product& product, const std::vector<Format>& formats) { askRemove(product, formats); }
    void confirmRemove(const RemovalRequest& request, bool presets);
    void cancel(const Job& job);
    void retry(const Job& job);
    void clearFinished();
    // Resolves when no job waits or runs (the self-test and tools await it).
    Task<void> whenIdle();

private:
    friend struct AppModelTestAccess;
    explicit AppModel(Environment env);

    template <class T>
    void assign(T& field, T value) {
        objectWillChange.fire();
        field = std::move(value);
    }
    void willChange() { objectWillChange.fire(); }

    std::shared_ptr<ApiClient> makeApi();
    // Starts `body` on a worker the model stops and awaits when it goes.
    template <class T, class F>
    Task<T> spawn(F body) {
        Task<T> task = Task<T>::run(std::move(body), env_.queue);
        keepWorker([task] { task.cancel(); },
                   [task](std::chrono::steady_clock::time_point until) { return task.waitForWorker(until); });
        return task;
    }
    void keepWorker(std::function<void()> cancel, std::function<bool(std::chrono::steady_clock::time_point)> wait);
    // One step back or forward in the history.
    void travel(std::vector<Route>& from, std::vector<Route>& to);
    void runNext();
    void set(const std::string& id, const JobPhase& phase, double fraction);
    void finish(const std::string& id, const std::optional<Installer::Result>& result,
                const std::optional<FailureNote>& failure, bool cancelled);
    Job* findJob(const std::string& id);
    void settleIdleWaiters();

    Environment env_;

    // Published.
    Catalogue catalogue_;
    std::optional<std::string> catalogueError_;
    CatalogueLoader::Origin catalogueOrigin_ = CatalogueLoader::Origin::bundled();
    std::optional<std::string> catalogueNote_;
    std::map<std::string, InstalledProduct> installed_;
    std::vector<InstalledBundle> unknownBundles_;
    std::vector<Job> jobs_;
    Route route_ = Route::home();
    std::vector<Route> back_;
    std::vector<Route> forward_;
    std::string query_;
    Settings settings_;
    std::vector<std::string> dawsRunning_;
    bool auRefreshPending_ = false;
    Date lastScan_{};
    std::optional<Date> lastCheck_;
    bool checking_ = false;
    std::optional<bool> serverHealth_;
    bool showDownloads_ = false;
    int slide_ = 0;
    std::optional<std::string> toast_;
    std::optional<RemovalRequest> removal_;
    Session session_;
    std::optional<AccountInfo> me_;
    std::optional<std::string> meError_;
    bool loadingMe_ = false;
    SignInState signIn_ = SignInState::idle();
    bool showSignIn_ = false;
    bool creatingAccount_ = false;
    std::optional<MarketingPref> marketing_;
    ConsentText consent_ = ConsentText::bundled();
    bool marketingBusy_ = false;
    std::optional<std::string> marketingError_;
    std::optional<CenterUpdate> centerUpdate_;
    std::optional<std::string> centerUpdateNote_;

    // Plain.
    mutable std::string machine_;
    mutable std::once_flag machineFound_;
    std::optional<std::string> server_;
    std::shared_ptr<ApiClient> api_;
    bool running_ = false;
    std::optional<Scheduler::TimerId> timer_;
    // The toasts' timers not yet fired.
    std::vector<Scheduler::TimerId> toastTimers_;
    // Every worker started and not known to have ended.
    struct Worker {
        std::function<void()> cancel;
        std::function<bool(std::chrono::steady_clock::time_point)> wait;
    };
    std::vector<Worker> workers_;
    std::map<std::string, Task<Installer::Result>> tasks_;
    // None is the distant past: compared, never subtracted.
    std::optional<Date> lastAutoCheck_;
    int refreshesInFlight_ = 0;
    uint64_t refreshStarted_ = 0;
    uint64_t refreshShown_ = 0;
    std::vector<Promise<void>> idleWaiters_;

    // Account state not published.
    std::optional<Task<void>> signInTask_;
    // Bumped by every new or cancelled sign-in and by every sign-out, so
    // that a late result of an older attempt or account is dropped.
    uint64_t signInAttempt_ = 0;
    uint64_t accountEpoch_ = 0;
    bool isCurrentSignIn(uint64_t attempt) const { return attempt == signInAttempt_; }
    void setMeError(std::optional<std::string> value) { assign(meError_, std::move(value)); }
    void setLoadingMe(bool value) { assign(loadingMe_, value); }
    void setMarketingPref(std::optional<MarketingPref> value) { assign(marketing_, std::move(value)); }
    void setConsent(ConsentText value) { assign(consent_, std::move(value)); }
    void setMarketingBusy(bool value) { assign(marketingBusy_, value); }
    void setMarketingError(std::optional<std::string> value) { assign(marketingError_, std::move(value)); }

    // Feed state not published.
    bool centerDownloading_ = false;
};

}  // namespace ql
