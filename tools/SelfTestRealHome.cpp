/*
 * Installs, validates and removes one Audio Unit in the real home folder, with the mock as the
 * download server, and returns a result code. The owner's existing copy is what has to survive: it
 * is copied to the scratch folder before the installer runs, copied back afterwards even when a
 * step threw a standard exception, and compared with the backup. The backup and the Trash copies
 * are deleted only if that comparison passes or there was no owner's copy to begin with. Checks
 * made on the way raise the shared failure count, which decides the final result.
 */
#include "tools/SelfTestRealHome.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "core/AppInfo.h"
#include "core/BundledCatalogueSource.h"
#include "core/CatalogueLoader.h"
#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "core/UserFolders.h"
#include "engine/AnyFetcher.h"
#include "engine/DAW.h"
#include "engine/Installer.h"
#include "model/MachineIdentifier.h"
#include "platform/DirectRunner.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "tools/SelfTest.h"
#include "tools/SelfTestMock.h"
#include "tools/SelfTestSupport.h"
#include "tools/TrashedItem.h"

namespace fs = std::filesystem;

namespace ql::SelfTest {

namespace {

// symlink_status does not follow links, so a link whose destination is gone still counts as
// present.
bool present(const fs::path& item) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(item, ec));
}

// Anything in the backup folder is an owner's copy an earlier run did not put back.
bool holdsAnything(const fs::path& folder) {
    // is_empty gives false on an error, so a folder that cannot be read counts as holding
    // something and is left alone.
    std::error_code ec;
    return fs::is_directory(folder, ec) && !fs::is_empty(folder, ec);
}

// The count is in bytes. For 400 bytes and a count of 300 the cut falls at byte 100; if that byte
// continues a character, the start moves forward, so the result may be slightly shorter than asked
// but never longer.
std::string lastCharacters(const std::string& text, size_t count) {
    if (text.size() <= count) return text;
    size_t from = text.size() - count;
    // Never start inside a UTF-8 sequence.
    while (from < text.size() && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) ++from;
    return text.substr(from);
}

}  // namespace

fs::path realHomeScratch() { return UserFolders::home() / ".cache" / "com.quellon.center" / "selftest-real-home"; }

int32_t realHome() {
    const fs::path home = UserFolders::home();
    const fs::path scratch = realHomeScratch();
    const fs::path backupFolder = scratch / "backup";

    // A backup still there means an owner's copy may exist nowhere else:
    // the folder is never emptied over it.
    const bool leftOver = holdsAnything(backupFolder);
    std::error_code ec;
    // Each run starts from an empty folder that only the owner can enter.
    if (!leftOver) {
        fs::remove_all(scratch, ec);
        fs::create_directories(scratch, ec);
        fs::permissions(scratch, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    say("Quellon Center " + AppInfo::version() + " real-home check \u00b7 scratch " + scratch.string());
    if (leftOver) {
        say("FAIL an earlier run left an owner's copy in " + backupFolder.string() +
            "; put it back or move it away, then run again.");
        return 1;
    }

    // This comes before the mock is started and before the plug-in folder is touched, so leaving
    // here needs no clean-up.
    if (const auto hosts = DAW::running(); !hosts.empty()) {
        say("SKIP: " + joined(hosts, ", ") + " is open; the Audio Unit list must not change under it.");
        return 2;
    }

    // The folder must exist first, since startMock opens its log file in it.
    fs::create_directories(scratch / "mock", ec);
    const auto mock = startMock(scratch / "mock");
    if (!mock) {
        say("FAIL mock server");
        return 1;
    }

    const auto client = std::make_shared<ApiClient>(mock->base, MachineIdentifier::current(),
                                                    SessionStore(SecretFile(scratch / "session.json")));
    const CatalogueLoader loader(client, scratch / "cat", std::make_shared<BundledCatalogueSource>());
    const auto loaded = attempt([&] { return loader.load(); });
    // Null both when loading failed and when the catalogue has no such product; the test below
    // treats the two alike.
    const Product* found = loaded ? loaded->catalogue.product("mstrip") : nullptr;
    // The bundle's name becomes part of a path in the user's own folder.
    if (!found || !found->artifact(Format::au) || !DownloadCache::isPlainFileName(found->bundleName + ".component")) {
        say("FAIL catalogue");
        mock->stop();
        return 1;
    }
    const Product product = *found;

    const fs::path target = home / "Library/Audio/Plug-Ins/Components" / (product.bundleName + ".component");
    const fs::path backup = backupFolder / target.filename();
    // Recorded before the install, because afterwards a file at the target no longer tells whose
    // it is.
    const bool existed = present(target);
    if (existed) {
        fs::create_directories(backupFolder, ec);
        // ditto copies a bundle with its metadata. Nothing is installed unless this copy
        // succeeded, since the restore has no other source.
        if (Shell::run(ToolPaths::path(ToolPaths::ditto), {target.string(), backup.string()}).status != 0) {
            // The owner's copy was never touched; a partial backup must not stop the next run.
            fs::remove_all(backupFolder, ec);
            say("FAIL backup");
            mock->stop();
            return 1;
        }
        say("      owner's copy backed up: " + backup.string());
    }

    // Downloads and receipts are kept in the scratch folder, apart from the user's own.
    const Installer installer(home, "/",
                              std::make_shared<AnyFetcher>(ServiceFetcher(client), LocalFetcher()),
                              DownloadCache(scratch / "cache"), ReceiptStore(scratch / "receipts.json"),
                              std::make_shared<DirectRunner>());
    std::vector<fs::path> trashed;
    // Trashed items are only listed here. Until the restore is proven, one of them may be a second
    // copy of the owner's plug-in.
    auto keep = [&](const Installer::Result& r) { trashed.insert(trashed.end(), r.trashed.begin(), r.trashed.end()); };
    auto installFailed = [](const std::exception& e) {
        const std::string why = e.what();
        check(false, "real-home install", [&] { return why; });
    };

    // A standard exception from any step in here is counted as a failure and control goes on to
    // the restore, so the owner's copy still comes back.
    try {
        const auto result = wait([&] { return installer.install(product, {Format::au}, Installer::Scope::user, ignoreProgress); });
        keep(result);
        // The list must hold exactly this one path; an extra or different file fails the check.
        check(result.installed == std::vector<fs::path>{target},
              "Center installed " + product.bundleName + " AU into ~/Library from the download server");

        // The system has to notice the new component before auval can find it; the refresh and the
        // pause give it time.
        DAW::refreshAudioUnits();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto auval = Shell::run(ToolPaths::path(ToolPaths::auval), {"-v", "aufx", "Mstr", "Qlxn"});
        // The verdict is taken from the printed text, not from the exit status.
        const bool valid = auval.out.find("AU VALIDATION SUCCEEDED") != std::string::npos;
        check(valid, "auval -v aufx Mstr Qlxn (targeted)",
              [&] { return valid ? std::string("AU VALIDATION SUCCEEDED") : lastCharacters(auval.out, 300); });

        const auto removed = wait([&] {
            return installer.remove(installer.plan(product, {Format::au}, Installer::Scope::user), product, false);
        });
        keep(removed);
        // Four things must hold: only the target was removed, it is gone from the folder, exactly
        // one item was trashed, and that item is found to be in the Trash.
        check(removed.removed == std::vector<fs::path>{target} && !present(target) && removed.trashed.size() == 1 &&
                  TrashedItem::allTrashed(removed.trashed),
              "Center uninstalled it (receipt file only, to the Trash)");
    } catch (const std::exception& e) {
        installFailed(e);
    }

    bool restored = true;
    if (existed) {
        // ditto merges into an existing folder, so anything left at the target would mix with the
        // owner's files.
        fs::remove_all(target, ec);
        Shell::run(ToolPaths::path(ToolPaths::ditto), {backup.string(), target.string()});
        // diff -r exits with 0 only when it finds no difference between the two trees.
        restored = Shell::run("/usr/bin/diff", {"-r", backup.string(), target.string()}).status == 0;
        say(std::string(restored ? "PASS" : "FAIL") + "  owner's " + target.filename().string() +
            " restored byte for byte");
        // This result is printed with say instead of check, so the failure is counted by hand.
        if (!restored) ++failures;
    }
    // Also true when there was no owner's copy, so the clean-up runs in that case too.
    if (restored) {
        // Only now is the owner's copy safe at home: the Trash copies and the backup may go.
        for (const auto& item : trashed) TrashedItem::remove(item);
        fs::remove_all(backupFolder, ec);
    } else {
        say("      the backup stays in " + backup.string() + " and the Trash keeps what the test moved there");
    }
    // The set of components has changed again since the last refresh.
    DAW::refreshAudioUnits();

    say(failures == 0 ? std::string("ALL PASS") : std::to_string(failures) + " FAILED");
    mock->stop();
    return failures != 0 ? 1 : 0;
}

}  // namespace ql::SelfTest
