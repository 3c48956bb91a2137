/*
 * Carries out the scan, install and uninstall modes of the command line and prints their results
 * as text. Both entry points load the bundled catalogue first and end with 1 when it can't be
 * read. Installing then settles the formats and the root folder, runs the Installer on a worker
 * while the caller waits, and reports the moved files. Output and progress each have a lock,
 * because progress can come from a thread other than the one that waits.
 */
#include "shell/CLI.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "core/BundledCatalogueSource.h"
#include "core/Utf8.h"
#include "engine/DAW.h"
#include "engine/Installer.h"
#include "engine/Scanner.h"
#include "model/Settings.h"

namespace fs = std::filesystem;

namespace ql::CLI {

namespace {

std::mutex outputLock;

// Every line of the command-line modes goes to standard output, as one line:
// outside text in it (bundle identifiers, file names, tools' output) can
// neither forge a line of its own nor drive the terminal.
void say(const std::string& text) {
    // Done before the lock is taken, which then only keeps the text and its newline together. The
    // flush shows each line at once even when output goes to a pipe.
    const std::string line = oneLine(text);
    std::lock_guard lock(outputLock);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Turns any standard exception into an empty optional, so callers test the value instead of
// catching.
std::optional<Catalogue> loadCatalogue() {
    try {
        return BundledCatalogueSource().load();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Keeps the order and any duplicates, and drops names that Format does not know without a message.
// For "x,y" the first piece ends at 1 and the next starts at 2; that one ends at 3, and start
// becomes 4, past the size, which ends the loop. An empty text still gives one empty piece.
std::vector<Format> parseFormats(const std::string& text) {
    std::vector<Format> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        if (auto f = Format::fromRaw(std::string_view(text).substr(start, end - start))) out.push_back(*f);
        start = end + 1;
    }
    return out;
}

// Prints each new phase label once.
class ProgressPrinter {
public:
    // Only a repeat in a row is held back: labels A, A, B, A print A, B, A. say() takes outputLock
    // while mutex_ is held, so code holding outputLock must not call this.
    void operator()(const JobPhase& phase, double) {
        std::lock_guard lock(mutex_);
        const std::string label(phase.text());
        if (label == last_) return;
        last_ = label;
        say("  " + label + "\u2026");
    }

private:
    std::mutex mutex_;
    std::string last_;
};

}  // namespace

int32_t scan() {
    const auto catalogue = loadCatalogue();
    if (!catalogue) {
        say("catalogue missing");
        return 1;
    }
    const auto found = Scanner().byProduct(*catalogue);
    size_t bundles = 0;
    for (const auto& [id, product] : found.known) {  // a map: sorted by identifier
        std::vector<std::string> parts;
        for (const auto& b : product.bundles)
            parts.push_back(fmt::format("{}({})", b.format.badge(), b.scope.rawValue()));
        bundles += product.bundles.size();
        std::string joined;
        for (size_t i = 0; i < parts.size(); ++i) joined += (i ? " " : "") + parts[i];
        say(fmt::format("{:<16} {:<8} {}", id, product.version(), joined));
    }
    for (const auto& b : found.unknown) say("not in catalogue: " + b.bundleId + " " + b.url.string());
    // Both numbers cover catalogue products only; the unknown bundles listed above are in neither.
    say(fmt::format("{} products, {} bundles", found.known.size(), bundles));
    return 0;
}

int32_t install(const std::string& id, const std::optional<std::string>& formats,
                const std::optional<std::string>& root, bool remove) {
    const auto catalogue = loadCatalogue();
    // Points into the local catalogue, which therefore has to live until the operation is over.
    const Product* product = catalogue ? catalogue->product(id) : nullptr;
    if (!product) {
        say("unknown product " + id);
        return 1;
    }

    std::vector<Format> chosen;
    if (formats) {
        chosen = parseFormats(*formats);
    } else {
        // Without a list of formats the app is left out; it is included only when named.
        for (Format f : product->downloadable())
            if (f != Format::app) chosen.push_back(f);
    }

    Installer installer = Installer::forCommandLine(Settings::load().usableDownloadFolder());
    if (root) {
        if (root->empty()) {
            say("failed: --root needs the path of a folder.");
            return 1;
        }
        // A relative root is taken from the current folder, and "." and ".." are resolved as text
        // without following links: from /tmp, "a/../b" becomes /tmp/b.
        installer.home = fs::absolute(*root).lexically_normal();
    }

    Installer::Result result;
    try {
        if (remove) {
            // The captures by reference hold because wait() returns only when the operation has
            // ended.
            result = wait([&] { return installer.uninstall(*product, chosen); });
        } else {
            ProgressPrinter printer;
            result = wait([&] {
                return installer.install(*product, chosen, InstalledBundle::Scope::user,
                                         [&](const JobPhase& p, double f) { printer(p, f); });
            });
        }
    } catch (const std::exception& e) {
        say(std::string("failed: ") + e.what());
        return 1;
    }

    for (const auto& p : result.installed) say("installed " + p.string());
    for (const auto& p : result.trashed) say("to Trash  " + p.string());
    // The refresh is skipped for another root and while a host is running; the exit status stays 0
    // either way.
    if (result.auTouched && installer.isRealHome()) {
        const auto hosts = DAW::running();
        if (!hosts.empty()) {
            std::string names;
            for (size_t i = 0; i < hosts.size(); ++i) names += (i ? ", " : "") + hosts[i];
            say("NOT refreshing the Audio Unit list: " + names +
                " is open. Quit it, then run: killall -9 AudioComponentRegistrar");
        } else {
            DAW::refreshAudioUnits();
            say("Audio Unit list refreshed (AudioComponentRegistrar restarted).");
        }
    }
    return 0;
}

}  // namespace ql::CLI
