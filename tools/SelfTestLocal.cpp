/*
 * Runs the checks that need no mock: the bundled catalogue, a scan of this computer, the session
 * file, the symbols of the running binary, and the life of one real product in a root under the
 * scratch folder. The catalogue is loaded first because the scans and the install cycle look their
 * products up in it. The installs then go from a good one to two altered copies of the product
 * that must be refused. The catalogue is returned at the end, and it is empty when loading failed.
 */
#include "tools/SelfTestLocal.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include <unistd.h>

#include "core/BundledCatalogueSource.h"
#include "core/SecretFile.h"
#include "core/Uuid.h"
#include "engine/Installer.h"
#include "engine/Scanner.h"
#include "engine/SigningPolicy.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "tools/SelfTest.h"
#include "tools/SelfTestSupport.h"
#include "tools/TrashedItem.h"

namespace fs = std::filesystem;

namespace ql::SelfTest {

namespace {

using Scope = InstalledBundle::Scope;

// Uniqueness is shown by comparing sizes: a set drops repeats, so 80 products with one id used
// twice would give 79 ids and fail.
void catalogueChecks(const Catalogue& catalogue) {
    const auto& products = catalogue.products;

    std::set<std::string> ids, bundleIds;
    for (const Product& p : products) {
        ids.insert(p.id);
        bundleIds.insert(p.bundleId);
    }
    check(ids.size() == products.size(), "catalogue ids unique");
    check(bundleIds.size() == products.size(), "catalogue bundle ids unique");

    const Product* mstrip = catalogue.product("mstrip");
    const Artifact* au = mstrip ? mstrip->artifact(Format::au) : nullptr;
    // The second artifact lookup is reached only when the first gave a result, which also means
    // that the product exists.
    check(au && au->type == "pkg" && mstrip->artifact(Format::vst3), "M-Strip artifact is the dist .pkg",
          [&] { return au ? au->file : std::string("missing"); });

    bool resolve = std::all_of(catalogue.home.slides.begin(), catalogue.home.slides.end(),
                               [&](const Catalogue::Slide& s) { return catalogue.product(s.id) != nullptr; });
    if (resolve)
        resolve = std::all_of(catalogue.home.featured.begin(), catalogue.home.featured.end(),
                              [&](const std::string& id) { return catalogue.product(id) != nullptr; });
    check(resolve, "home slides/featured resolve");
}

// Looks at the real install folders, so it needs at least one catalogue product installed on the
// computer that runs it. The totals count bundles, so a product with an AU and a VST3 adds two.
void scanOfThisComputer(const Catalogue& catalogue) {
    const auto found = Scanner().byProduct(catalogue);
    size_t bundles = 0;
    for (const auto& [id, product] : found.known) bundles += product.bundles.size();
    check(bundles > 0, "installed-state scan", [&] {
        return fmt::format("{} products, {} bundles, {} not in catalogue", found.known.size(), bundles,
                           found.unknown.size());
    });
    if (auto it = found.known.find("mstrip"); it != found.known.end()) {
        std::vector<std::string> places;
        for (const auto& b : it->second.bundles)
            places.push_back(std::string(b.format.badge()) + "@" + b.url.parent_path().string());
        say("      M-Strip on this Mac: " + it->second.version() + " " + joined(places, ", "));
    }
}

// Writes a token and reads it back through the same object. The mode must be exactly 0600, reading
// and writing for the owner alone; a mode that cannot be had compares unequal and fails.
void sessionFileCheck(const fs::path& scratch) {
    const SecretFile file(scratch / "Center" / "session.json");
    try {
        file.write({{"token", "selftest-" + Uuid::make()}});
    } catch (const std::exception& e) {
        const std::string why = e.what();
        check(false, "session file", [&] { return why; });
        return;
    }
    const auto read = file.read();
    const auto token = read.find("token");
    const auto mode = file.mode();
    check(token != read.end() && token->second.starts_with("selftest-") && mode == 0600,
          "session file round trip, mode 0600", [&] { return fmt::format("{:o}", mode.value_or(0)); });
}

// nm opens the file itself, so it gets this process's executable by a path
// of its own: /proc/self/exe would name nm.
void keychainSymbolsCheck() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) exe = "/proc/" + std::to_string(::getpid()) + "/exe";
    // With -u, nm lists the symbols the binary expects from elsewhere, where calls such as
    // SecItemAdd would appear. Empty output counts as a failure, because finding no match in it
    // would prove nothing.
    const auto r = Shell::run("/usr/bin/nm", {"-u", exe.string()});
    check(r.status == 0 && !r.out.empty() && r.out.find("SecItem") == std::string::npos,
          "binary has no SecItem (Keychain) symbols");
}

// Install, scan, seal check, re-install and uninstall; the first failure ends the cycle.
void installCycle(const Installer& installer, const Product& mstrip, const Catalogue& catalogue,
                  const fs::path& root) {
    auto cycleFailed = [](const std::exception& e) {
        const std::string why = e.what();
        check(false, "M-Strip install cycle", [&] { return why; });
    };
    // Gathers what each step trashed, so that the end of the cycle can delete exactly those copies
    // and nothing else from the user's Trash.
    std::vector<fs::path> trashed;

    // Declared outside the try block because the seal check further down goes through its
    // installed bundles.
    Installer::Result first;
    PhaseLabels phases;
    try {
        auto observer = phases.observer();
        first = wait([&] { return installer.install(mstrip, {Format::au, Format::vst3}, Scope::user, observer); });
    } catch (const std::exception& e) {
        cycleFailed(e);
        return;
    }
    check(first.installed.size() == 2, "M-Strip install (AU + VST3) into temp root",
          [&] { return joined(phases.labels(), " \u2192 "); });

    // Scans the temporary root, so copies of M-Strip installed on the computer itself do not
    // count.
    const Scanner rootScan(root, false);
    {
        const auto found = rootScan.byProduct(catalogue);
        const auto it = found.known.find("mstrip");
        std::vector<std::string> badges;
        bool ok = false;
        if (it != found.known.end()) {
            const auto formats = it->second.formats();
            for (Format::Value f : formats) badges.push_back("\"" + std::string(Format(f).badge()) + "\"");
            // The set is ordered by format value; sorting by badge gives the detail text an
            // alphabetical order.
            std::sort(badges.begin(), badges.end());
            ok = formats == std::set<Format::Value>{Format::au, Format::vst3} &&
                 it->second.version() == mstrip.latest;
        }
        check(ok, "scan of temp root finds M-Strip " + mstrip.latest,
              [&] { return "[" + joined(badges, ", ") + "]"; });
    }

    bool sealed = true;
    // The call to codesign stands left of the &&, so every bundle is still verified after one has
    // failed, while a single failure keeps the result false.
    for (const auto& bundle : first.installed)
        sealed = Shell::run(ToolPaths::path(ToolPaths::codesign), {"--verify", "--deep", "--strict", bundle.string()})
                         .status == 0 &&
                 sealed;
    check(sealed, "installed bundles pass codesign --verify --deep --strict");

    try {
        // Only the VST3 is installed again, so exactly one old copy may reach the Trash; the AU
        // must stay where it is.
        const auto again = wait([&] { return installer.install(mstrip, {Format::vst3}, Scope::user, ignoreProgress); });
        trashed.insert(trashed.end(), again.trashed.begin(), again.trashed.end());
        check(again.trashed.size() == 1 && TrashedItem::isTrashed(again.trashed.front()),
              "re-install moves the old copy to the Trash",
              [&] { return again.trashed.empty() ? std::string() : again.trashed.front().string(); });
    } catch (const std::exception& e) {
        cycleFailed(e);
        return;
    }

    try {
        const auto removed = wait([&] { return installer.uninstall(mstrip, {Format::au, Format::vst3}); });
        trashed.insert(trashed.end(), removed.trashed.begin(), removed.trashed.end());
        // The disk is scanned again, so the check rests on the product being gone as well as on
        // the two trashed paths.
        const bool gone = !rootScan.byProduct(catalogue).known.contains("mstrip");
        check(removed.trashed.size() == 2 && TrashedItem::allTrashed(removed.trashed) && gone,
              "uninstall moves both to the Trash",
              [&] { return fmt::format("{} trashed", removed.trashed.size()); });
    } catch (const std::exception& e) {
        cycleFailed(e);
        return;
    }

    // After a full cycle these are three items: one from the re-install and two from the
    // uninstall.
    for (const auto& item : trashed) TrashedItem::remove(item);
}

// An install of `copy` that must be refused with a sentence holding `expected`.
void refusalCheck(const Installer& installer, const Product& copy, const std::string& expected,
                  std::string_view name) {
    // Passes only when the install throws and the message holds the expected words. An install
    // that succeeds, or one that fails for another reason, is a failed check.
    try {
        wait([&] { return installer.install(copy, {Format::vst3}, Scope::user, ignoreProgress); });
    } catch (const std::exception& e) {
        const std::string why = e.what();
        check(why.find(expected) != std::string::npos, name, [&] { return why; });
        return;
    }
    check(false, name);
}

}  // namespace

Catalogue onThisComputer(const fs::path& scratch) {
    Catalogue catalogue = Catalogue::empty();
    try {
        catalogue = BundledCatalogueSource().load();
        const size_t withArtifacts = std::count_if(catalogue.products.begin(), catalogue.products.end(),
                                                   [](const Product& p) { return !p.artifacts.empty(); });
        check(catalogue.products.size() >= 80, "catalogue loads", [&] {
            return fmt::format("{} products, {} with artifacts", catalogue.products.size(), withArtifacts);
        });
        catalogueChecks(catalogue);
    } catch (const std::exception& e) {
        // Emptied again so that a fault partway does not hand a doubtful catalogue to the scans
        // below and to the caller.
        catalogue = Catalogue::empty();
        const std::string why = e.what();
        check(false, "catalogue loads", [&] { return why; });
    }

    scanOfThisComputer(catalogue);
    sessionFileCheck(scratch);
    keychainSymbolsCheck();

    const Product* mstrip = catalogue.product("mstrip");
    // The remaining checks all install M-Strip or a changed copy of it, so without it they are
    // left out and the catalogue is still returned.
    if (!mstrip) return catalogue;

    const fs::path root = scratch / "root";
    std::error_code ec;
    fs::create_directories(root, ec);
    const Installer installer = Installer::forSelfTest(root, scratch / "downloads");

    installCycle(installer, *mstrip, catalogue, root);

    // Works on a copy, so the returned catalogue keeps the true checksum. The replacement has the
    // 64 hex digits of a SHA-256, but does not match the file.
    Product damaged = *mstrip;
    if (const Artifact* vst3 = mstrip->artifact(Format::vst3)) {
        Artifact altered = *vst3;
        altered.sha256 = std::string(64, '0');
        damaged.artifacts = {{"vst3", altered}};
    }
    refusalCheck(installer, damaged, "checksum", "checksum mismatch refused");

    const Product* tessera = catalogue.product("tessera");
    if (tessera && tessera->artifact(Format::vst3)) {
        // M-Strip's entry is pointed at another product's file. That artifact brings its own
        // checksum, so the file passes that test and the refusal has to come from the bundle
        // identifier.
        Product other = *mstrip;
        other.artifacts = {{"vst3", *tessera->artifact(Format::vst3)}};
        refusalCheck(installer, other, "not com.quellon.m-strip", "wrong bundle id refused");
    }

    // Fails as soon as a team ID is set, so whoever sets one must change this check along with it.
    check(!SigningPolicy::requiredTeamID.has_value(),
          "team-ID check is off until a Developer ID exists (SigningPolicy.requiredTeamID)");
    return catalogue;
}

}  // namespace ql::SelfTest
