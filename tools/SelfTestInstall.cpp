/*
 * Takes test products through install, update, repair and uninstall against the mock, inside a
 * home and a system root under the scratch folder. One object holds the installer and the receipt
 * store and runs three cycles in a fixed order: a zip product for the user, a package product for
 * all users, and a bundle with another maker's identifier. The catalogue in the shared state is
 * loaded anew whenever the mock's fixture version changes, and the later steps read the products
 * from it. What the zip cycle moves to the Trash is noted in the shared state for a later cleanup.
 */
#include <chrono>
#include <fstream>
#include <set>
#include <system_error>

#include "core/BundledCatalogueSource.h"
#include "core/CatalogueLoader.h"
#include "core/Version.h"
#include "engine/AnyFetcher.h"
#include "engine/PkgReceipts.h"
#include "engine/Presets.h"
#include "platform/DirectRunner.h"
#include "platform/Plist.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "tools/SelfTestFlows.h"
#include "tools/SelfTestSupport.h"
#include "tools/TrashedItem.h"

namespace fs = std::filesystem;

namespace ql::SelfTest {

namespace {

using Scope = InstalledBundle::Scope;

// Planning with all three formats also finds bundles that the cycle did not install itself, which
// the package cycle relies on for its app.
const std::vector<Format> kAll{Format::vst3, Format::au, Format::app};

// Errors are ignored: a fault shows up in the checks that follow.
void writeFile(const fs::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The error code keeps a failure from throwing, so a missing folder shows only in the checks that
// use it.
void makeFolders(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void removeAll(const fs::path& item) {
    std::error_code ec;
    fs::remove_all(item, ec);
}

// The dictionary takes over each node it is given, so pass freshly made nodes and do not free them
// or put one into two dictionaries.
std::string plistXml(const std::vector<std::pair<const char*, plist_t>>& entries) {
    Plist dict = Plist::dictionary();
    for (const auto& [key, value] : entries) plist_dict_set_item(dict.node(), key, value);
    return dict.xml();
}

// Seconds since 2001-01-01, the epoch of property-list dates.
plist_t plistNow() {
    // 31 years with 8 leap days make 11323 days, and 11323 times 86400 seconds is 978307200, the
    // distance between the two epochs.
    constexpr int64_t kFrom1970 = 978307200;
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return plist_new_date(static_cast<int32_t>(now - kFrom1970), 0);
}

// Gives a list the set's contains and a comparison that ignores order; duplicates collapse into
// one.
template <class T>
std::set<T> asSet(const std::vector<T>& items) {
    return {items.begin(), items.end()};
}

// Runs the cycles on one installer, so that each step finds what the one before it left on disk,
// in the cache and in the receipts. The state must already hold both roots and a fetcher, since
// the constructor dereferences the fetcher.
class Cycles {
public:
    explicit Cycles(FlowState& state)
        : state_(state),
          receipts_(state.scratch / "Center2" / "receipts.json"),
          installer_(state.home, state.sys,
                     std::make_shared<AnyFetcher>(*state.fetcher, LocalFetcher()),
                     DownloadCache(state.scratch / "cache2"), receipts_, std::make_shared<DirectRunner>()) {}

    // The version is set before the catalogue is loaded, or the load could still show another one.
    // The foreign bundle comes last because it is left lying where the zip product's VST3 goes and
    // would block an install there.
    void run() {
        state_.hook("config", {{"fixture_version", "1.0.0"}});
        reload();
        zipCycle();
        pkgCycle();
        foreignBundle();
    }

private:
    // Replaces the live catalogue only when the load succeeds; otherwise the previous one stays. A
    // Product pointer taken from it earlier must not be used after this call, which is why the
    // cycles copy the product first.
    void reload() {
        const CatalogueLoader loader(state_.client, state_.scratch / "catcache",
                                     std::make_shared<BundledCatalogueSource>());
        if (auto loaded = attempt([&] { return loader.load(); })) state_.live = loaded->catalogue;
    }

    // Looks the product up in a fresh scan of the disk, so it reports what is there now and not
    // what the installer claimed. Returns a copy, as the scan's result ends with this call; none
    // means that no bundle of the product was found.
    std::optional<InstalledProduct> scan(const std::string& id) const {
        auto found = installer_.scanner().byProduct(state_.live).known;
        const auto it = found.find(id);
        if (it == found.end()) return std::nullopt;
        return it->second;
    }

    // Called straight after an operation and before its checks, so that the old copies are noted
    // whatever the checks say.
    void keepTrashed(const Installer::Result& result) {
        state_.trashed.insert(state_.trashed.end(), result.trashed.begin(), result.trashed.end());
    }

    // Records a failed check under the cycle's name. It returns nothing, which lets a void cycle
    // write it in its return statement.
    static void cycleFailed(std::string_view name, std::string why) {
        check(false, name, [&] { return why; });
    }

    // Each step builds on the one before: install 1.0.0, update to 1.1.0, repair, uninstall,
    // uninstall again. A step that throws therefore ends the whole cycle with one failed check.
    void zipCycle() {
        constexpr std::string_view failure = "install cycle (zip)";
        const Product* found = state_.live.product("selftest-zip");
        if (!found) return cycleFailed(failure, "selftest-zip missing from the mock catalogue");
        const Product first = *found;
        const fs::path presets = Presets::folder(first, state_.home);
        try {
            PhaseLabels phases;
            const auto observer = phases.observer();
            const auto result = wait([&] { return installer_.install(first, kAll, Scope::user, observer); });
            const auto scanned = scan(first.id);
            const auto receipt = receipts_.receipt(first.id, Scope::user);
            // Three views of the same install must agree: the installer's result, the scan of the
            // disk and the receipt, each with three entries for the three formats.
            check(result.installed.size() == 3 && scanned && scanned->version() == "1.0.0" &&
                      scanned->formats() == std::set<Format::Value>{Format::vst3, Format::au, Format::app} &&
                      receipt && receipt->files.size() == 3,
                  "install (zip, Only me): VST3 + AU + app, receipt written",
                  [&] { return joined(phases.labels(), " \u2192 "); });

            // A preset saved by hand, which the installer did not put there. Its count must stay 1
            // through the update and the first uninstall, and fall to 0 only when the removal of
            // presets is asked for.
            makeFolders(presets);
            writeFile(presets / "My Vocal.vstpreset", "preset");

            // The mock must offer 1.1.0 before the reload, and the product is then looked up again
            // because the copy taken earlier still describes 1.0.0.
            state_.hook("config", {{"fixture_version", "1.1.0"}});
            reload();
            const Product* newer = state_.live.product("selftest-zip");
            if (!newer) return cycleFailed(failure, "selftest-zip missing from the mock catalogue");
            const Product product = *newer;
            check(Version::less("1.0.0", product.latest), "update: the catalogue shows 1.1.0");

            // An update is simply an install over the existing bundles. The three old copies, one
            // per format, must be in the Trash, while the scan and the receipt both say 1.1.0.
            const auto update = wait([&] { return installer_.install(product, kAll, Scope::user, ignoreProgress); });
            keepTrashed(update);
            {
                const auto updated = scan(product.id);
                const auto receipt = receipts_.receipt(product.id, Scope::user);
                check(updated && updated->version() == "1.1.0" && update.trashed.size() == 3 &&
                          TrashedItem::allTrashed(update.trashed) &&
                          Presets::count(product, state_.home) == 1 && receipt && receipt->version == "1.1.0",
                      "update in place: 1.1.0, old copies to the Trash, presets kept");
            }

            // The count of files served is taken just before the repair. The version is unchanged,
            // so an equal count afterwards shows that the three bundles came from the cache.
            const size_t before = state_.filesServed();
            const auto repair = wait([&] { return installer_.install(product, kAll, Scope::user, ignoreProgress); });
            keepTrashed(repair);
            check(state_.filesServed() == before && repair.installed.size() == 3,
                  "repair/reinstall: from the cache, no new download");

            const auto plan = installer_.plan(product, kAll, Scope::user);
            // Starts from the count, so that an empty plan cannot pass the loop, then needs the
            // receipt as the reason for every item.
            bool fromReceipt = plan.items.size() == 3;
            for (const auto& item : plan.items) fromReceipt = fromReceipt && item.why == "Installed by the Center";
            check(fromReceipt && plan.presetCount == 1,
                  "uninstall: plan lists exactly the receipt's files and offers the presets");

            // The last argument says whether presets go too. With false, the three bundles and the
            // receipt go and the preset stays.
            const auto removed = wait([&] { return installer_.remove(plan, product, false); });
            keepTrashed(removed);
            check(!scan(product.id) && removed.trashed.size() == 3 && TrashedItem::allTrashed(removed.trashed) &&
                      Presets::count(product, state_.home) == 1 &&
                      !receipts_.receipt(product.id, Scope::user),
                  "uninstall (Only me): bundles to the Trash, presets kept by default, receipt cleared");

            // Plans afresh on a product that is already gone. Nothing may be listed as removed and
            // nothing may throw, yet the preset is trashed because the last argument is now true.
            const auto again = wait([&] {
                return installer_.remove(installer_.plan(product, kAll, Scope::user), product, true);
            });
            keepTrashed(again);
            check(again.removed.empty() && again.presetsTrashed && Presets::count(product, state_.home) == 0,
                  "uninstall again: nothing left to remove is fine; presets go only when asked");
        } catch (const std::exception& e) {
            cycleFailed(failure, e.what());
        }
    }

    // The system's record of the package's app, as the system installer
    // would leave it, inside the test system root.
    void fakePackageReceipt(const Product& product) {
        const fs::path& scratch = state_.scratch;
        const fs::path& sys = state_.sys;
        // The package is expanded twice: the full expansion gives the app as plain files to copy,
        // the other gives the bill of materials for the record. Both folders are cleared first,
        // because pkgutil will not expand into a folder that exists.
        const fs::path pkgx = scratch / "pkgx";
        const fs::path pkgx2 = scratch / "pkgx2";
        removeAll(pkgx);
        std::optional<fs::path> cached;
        try {
            // The package should be in the cache from the install just before, so nothing is
            // downloaded here. A fault is swallowed and shows later, when the uninstall plan lacks
            // the app.
            if (const Artifact* app = product.artifact(Format::app)) cached = installer_.cache.cached(*app);
        } catch (...) {
        }
        const std::string file = cached ? cached->string() : std::string();
        const std::string pkgutil = ToolPaths::path(ToolPaths::pkgutil);
        Shell::run(pkgutil, {"--expand-full", file, pkgx.string()});
        makeFolders(sys / "Applications");
        Shell::run(ToolPaths::path(ToolPaths::ditto),
                   {(pkgx / "app.pkg/Payload/Applications/QL Selftest Pkg.app").string(),
                    (sys / "Applications/QL Selftest Pkg.app").string()});
        // macOS keeps one .bom and one .plist per package in this folder, both named after the
        // package identifier, so the two names and the identifier inside the plist must agree.
        const fs::path receipts = sys / "private/var/db/receipts";
        makeFolders(receipts);
        removeAll(pkgx2);
        Shell::run(pkgutil, {"--expand", file, pkgx2.string()});
        std::error_code ec;
        fs::copy_file(pkgx2 / "app.pkg/Bom", receipts / "com.quellon.selftest-pkg.app.bom",
                      fs::copy_options::overwrite_existing, ec);
        writeFile(receipts / "com.quellon.selftest-pkg.app.plist",
                  plistXml({{"InstallDate", plistNow()},
                            {"InstallPrefixPath", plist_new_string("/")},
                            {"InstallProcessName", plist_new_string("installer")},
                            {"PackageFileName", plist_new_string("app.pkg")},
                            {"PackageIdentifier", plist_new_string("com.quellon.selftest-pkg.app")},
                            {"PackageVersion", plist_new_string(product.latest.c_str())}}));
    }

    // Only the AU and the VST3 are installed through the Center. The app is then added as if a
    // package had brought it, so that the plan has to join two sources: the Center's receipt and
    // the system's package record.
    void pkgCycle() {
        constexpr std::string_view failure = "install cycle (pkg, All users)";
        const Product* found = state_.live.product("selftest-pkg");
        if (!found) return cycleFailed(failure, "selftest-pkg missing from the mock catalogue");
        const Product product = *found;
        try {
            const auto result =
                wait([&] { return installer_.install(product, {Format::au, Format::vst3}, Scope::system, ignoreProgress); });
            const std::string sys = state_.sys.string();
            // Every installed path has to begin with the test root, which shows that an install
            // for all users did not reach the real system folders.
            bool inside = true;
            for (const auto& url : result.installed) inside = inside && url.string().starts_with(sys);
            const auto scanned = scan(product.id);
            const auto receipt = receipts_.receipt(product.id, Scope::system);
            check(inside && scanned && scanned->scopes() == std::set<Scope::Value>{Scope::system} &&
                      scanned->formats() == std::set<Format::Value>{Format::au, Format::vst3} && receipt &&
                      receipt->files.size() == 2,
                  "install (.pkg, All users): AU + VST3 into /Library (test root), receipt written",
                  [&] { return scanned ? scanned->version() : std::string(); });

            fakePackageReceipt(product);

            // The plan must hold three items: two from the Center's receipt and the app, which is
            // tied to its package by the identifier in the item.
            const auto plan = installer_.plan(product, kAll, Scope::system);
            const Installer::RemovalPlan::Item* app = nullptr;
            for (const auto& item : plan.items)
                if (item.format == Format::app) {
                    app = &item;
                    break;
                }
            check(plan.items.size() == 3 && app && app->pkg == "com.quellon.selftest-pkg.app",
                  "uninstall plan (All users): Center files + the bundle a .pkg installed (pkgutil --files)",
                  [&] { return app ? app->why : std::string("app not found"); });

            wait([&] { return installer_.remove(plan, product, false); });
            // The package records are read again after the removal, since the app's record has to
            // go along with its files.
            const auto packages = PkgReceipts(state_.sys).packages();
            check(!scan(product.id) && !asSet(packages).contains("com.quellon.selftest-pkg.app") &&
                      !receipts_.receipt(product.id, Scope::system),
                  "uninstall (All users): files removed, package receipt forgotten (pkgutil --forget), Center "
                  "receipt cleared");
        } catch (const std::exception& e) {
            cycleFailed(failure, e.what());
        }
    }

    // Puts a bundle with another maker's identifier where the product's VST3 belongs and expects
    // the install to throw. An Info.plist alone is enough to carry the identifier.
    void foreignBundle() {
        const Product* found = state_.live.product("selftest-zip");
        if (!found) return cycleFailed("a bundle that is not from Quellon is left alone",
                                       "selftest-zip missing from the mock catalogue");
        const Product product = *found;
        const fs::path contents = state_.home / "Library/Audio/Plug-Ins/VST3/QL Selftest Zip.vst3/Contents";
        makeFolders(contents);
        writeFile(contents / "Info.plist", plistXml({{"CFBundleIdentifier", plist_new_string("com.someone.else")}}));
        try {
            wait([&] { return installer_.install(product, {Format::vst3}, Scope::user, ignoreProgress); });
        } catch (const std::exception& e) {
            const std::string why = e.what();
            // The wording is checked as well, so that an install failing for some other reason
            // does not count as the refusal.
            check(why.find("is not from Quellon") != std::string::npos,
                  "install: a bundle that is not from Quellon is left alone", [&] { return why; });
            return;
        }
        // Reached only when the install went through, which means the foreign bundle did not stop
        // it.
        check(false, "a bundle that is not from Quellon is left alone");
    }

    // The order of these members matters: they are initialised as declared, and the installer is
    // built from the receipt store, which must therefore come before it.
    FlowState& state_;
    ReceiptStore receipts_;
    Installer installer_;
};

}  // namespace

// Both roots and the fetcher are set before the cycles are built, because their constructor reads
// them. The fetcher is created here only when the download flows left none.
void installCycles(FlowState& state) {
    state.home = state.scratch / "home";
    state.sys = state.scratch / "sys";
    makeFolders(state.home);
    makeFolders(state.sys);
    if (!state.fetcher) state.fetcher = std::make_shared<ServiceFetcher>(state.client);
    Cycles(state).run();
}

}  // namespace ql::SelfTest
