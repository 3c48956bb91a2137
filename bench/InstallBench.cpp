// Fresh installs of one product from a local dist folder, each against
// `unzip -q` and `cp -a` of the same zip, the two run in turn (A B A B):
//   big:   a sealed bundle with one big binary and 2,000 small files;
//   small: a sealed bundle of 20,000 files of 1-8 KiB (a preset library).
// Each install starts with an empty download cache and home, so the copy
// into the cache, its SHA-256, the unpack, the seal checks and the copy into
// place all count.
//
//   InstallBench [--size-mib=250] [--dir=PATH] [--pairs=N]
//
// --size-mib sizes the big binary. The zip uses zip's default compression:
// the small files are deflated, the binary (incompressible) is stored.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "engine/Hashing.h"
#include "engine/Installer.h"
#include "platform/CodeSeal.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFilesPerFolder = 100;

struct Case {
    std::string name;
    int smallFiles = 0;
    size_t smallMin = 0, smallSpread = 0;  // sizes smallMin .. smallMin + smallSpread - 1
    int64_t bigBytes = 0;
    double goal = 0;
    fs::path work, distFolder, zipFile, home, downloads, unzipped, copied;
    ql::Product product;
};

Case makeCase(std::string name, int smallFiles, size_t smallMin, size_t smallSpread, int64_t bigBytes, double goal) {
    Case c;
    c.name = std::move(name);
    c.smallFiles = smallFiles;
    c.smallMin = smallMin;
    c.smallSpread = smallSpread;
    c.bigBytes = bigBytes;
    c.goal = goal;
    return c;
}

// Seconds spent in each phase the installer reports, over all runs, in the
// order the phases first came.
struct Phases {
    std::vector<std::string> order;
    std::map<std::string, double> seconds;
    int runs = 0;
};

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Bytes that differ per file, so no two resources are alike.
std::string smallFile(const Case& c, int index) {
    const size_t size = c.smallMin + static_cast<size_t>(index) * 7919 % c.smallSpread;
    std::string s(size, '\0');
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 1;
    for (auto& ch : s) {
        x = x * 1664525u + 1013904223u;
        ch = static_cast<char>('a' + (x >> 24) % 26);  // text-like, as presets are
    }
    return s;
}

void makeFixture(Case& c) {
    const fs::path src = c.work / "src";
    const fs::path bundle = src / "Bench.vst3";
    writeText(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "<key>CFBundleIdentifier</key><string>com.quellon.bench</string>\n"
              "<key>CFBundleShortVersionString</key><string>1.0.0</string>\n"
              "<key>CFBundleVersion</key><string>100</string>\n"
              "<key>CFBundleExecutable</key><string>Bench</string>\n"
              "<key>CFBundlePackageType</key><string>BNDL</string>\n"
              "</dict>\n</plist>\n");
    fs::create_directories(bundle / "Contents/MacOS");
    ql::bench::makeFile(bundle / "Contents/MacOS/Bench", c.bigBytes);
    ::chmod((bundle / "Contents/MacOS/Bench").c_str(), 0755);
    for (int i = 0; i < c.smallFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Presets %03d/Preset %05d.preset", i / kFilesPerFolder, i);
        writeText(bundle / "Contents/Resources" / name, smallFile(c, i));
    }
    ql::CodeSeal::sign(bundle);

    // zip stores paths relative to where it runs.
    fs::create_directories(c.distFolder);
    const fs::path cwd = fs::current_path();
    fs::current_path(src);
    const bool zipped = ql::bench::runTool({"zip", "-q", "-r", c.zipFile.string(), "Bench.vst3"});
    fs::current_path(cwd);
    if (!zipped) throw std::runtime_error("zip failed");
    fs::remove_all(src);

    ql::Artifact artifact;
    artifact.root = "dist";
    artifact.file = "Bench.zip";
    artifact.type = "zip";
    artifact.sha256 = ql::Hashing::sha256(c.zipFile);
    artifact.bytes = static_cast<int64_t>(fs::file_size(c.zipFile));
    artifact.bundle = "Bench.vst3";
    c.product.id = "bench";
    c.product.name = "Bench";
    c.product.bundleId = "com.quellon.bench";
    c.product.bundleName = "Bench";
    c.product.latest = "1.0.0";
    c.product.formats = {ql::Format::vst3};
    c.product.artifacts["vst3"] = artifact;
}

void emptyFolder(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
}

// Both sides start with the last run's writes on disk.
void settle() { ::sync(); }

double installOnce(Case& c, Phases& phases) {
    emptyFolder(c.home);
    emptyFolder(c.downloads);
    settle();
    std::string phase;
    Clock::time_point phaseStart;
    auto progress = [&](const ql::JobPhase& p, double) {
        const std::string text(p.text());
        if (text == phase) return;
        const auto now = Clock::now();
        if (!phase.empty()) phases.seconds[phase] += std::chrono::duration<double>(now - phaseStart).count();
        phase = text;
        phaseStart = now;
        if (p.kind() == ql::JobPhase::Kind::done) return;
        if (!phases.seconds.count(text)) {
            phases.order.push_back(text);
            phases.seconds[text] = 0;
        }
    };
    const double t = ql::bench::seconds([&] {
        const auto installer = ql::Installer::forSelfTest(c.home, c.downloads, ql::LocalFileSource({{"dist", c.distFolder}}));
        const auto result = installer.install(c.product, {ql::Format::vst3}, ql::InstalledBundle::Scope::user, progress);
        // From "Done" until the call returns: the staging folder's removal.
        const std::string cleanUp = "(clean-up)";
        if (!phases.seconds.count(cleanUp)) phases.order.push_back(cleanUp);
        phases.seconds[cleanUp] += std::chrono::duration<double>(Clock::now() - phaseStart).count();
        if (result.installed.size() != 1) throw std::runtime_error("nothing installed");
    });
    ++phases.runs;
    const fs::path installed = c.home / "Library/Audio/Plug-Ins/VST3/Bench.vst3";
    std::error_code ec;
    if (fs::file_size(installed / "Contents/MacOS/Bench", ec) != static_cast<uintmax_t>(c.bigBytes))
        throw std::runtime_error("the installed binary has the wrong size");
    return t;
}

double unzipCpOnce(Case& c) {
    fs::remove_all(c.unzipped);
    emptyFolder(c.copied);
    settle();
    return ql::bench::seconds([&] {
        if (!ql::bench::runTool({"unzip", "-q", c.zipFile.string(), "-d", c.unzipped.string()}) ||
            !ql::bench::runTool({"cp", "-a", (c.unzipped / "Bench.vst3").string(), c.copied.string() + "/"}))
            throw std::runtime_error("unzip or cp failed");
    });
}

void runCase(Case& c, const fs::path& dir, int pairs) {
    std::string tmpl = (fs::absolute(dir) / "ql-bench-install-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    c.work = tmpl;
    c.distFolder = c.work / "dist";
    c.zipFile = c.distFolder / "Bench.zip";
    c.home = c.work / "home";
    c.downloads = c.work / "downloads";
    c.unzipped = c.work / "unzipped";
    c.copied = c.work / "copied";
    // The installer's log, trash and home all stay inside the work folder.
    fs::create_directories(c.work / "share");
    ::setenv("HOME", c.home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (c.work / "share").c_str(), 1);
    ::setenv("QL_CENTER_LOG", (c.work / "Center.log").c_str(), 1);

    struct Cleanup {
        fs::path p;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(p, ec);
        }
    } cleanup{c.work};

    makeFixture(c);
    // One of each first, so both start with the zip warm in the page cache.
    Phases warm;
    installOnce(c, warm);
    unzipCpOnce(c);

    Phases phases;
    std::vector<double> ours, theirs;
    const auto ratios = ql::bench::pairedRatios(
        pairs,
        [&] {
            ours.push_back(installOnce(c, phases));
            return ours.back();
        },
        [&] {
            theirs.push_back(unzipCpOnce(c));
            return theirs.back();
        });
    const auto o = ql::bench::spread(ours), t = ql::bench::spread(theirs);
    std::printf("%s: %lld KiB binary + %d small files, zip of %.1f MB: median %.3f s (Center) vs %.3f s (unzip + cp)\n",
                c.name.c_str(), static_cast<long long>(c.bigBytes >> 10), c.smallFiles,
                c.product.artifacts["vst3"].bytes / 1e6, o.median, t.median);
    std::printf("  install phases (mean s):");
    for (const auto& name : phases.order) std::printf("  %s %.3f", name.c_str(), phases.seconds[name] / phases.runs);
    std::printf("\n");
    ql::bench::printRatio("install time ratio, " + c.name + " (Center / unzip -q + cp -a)", ratios, c.goal, true);
    std::fflush(stdout);
}

// The binary's default size is this benchmark's own, not the shared one.
bool sizeGiven(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--size-mib=", 0) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const bool explicitSize = sizeGiven(argc, argv);
    const int pairs = ql::bench::takePairs(argc, argv, 5);
    auto options = ql::bench::takeOptions(argc, argv);
    if (!explicitSize) options.sizeMiB = 250;
    fs::create_directories(options.dir);

    Case small = makeCase("20,000 small files", 20000, 1024, 7 * 1024 + 1, 64 << 10, 1.3);
    Case big = makeCase(std::to_string(options.sizeMiB) + " MiB binary", 2000, 512, 15872, options.sizeMiB << 20, 1.1);
    try {
        runCase(small, options.dir, pairs);
        runCase(big, options.dir, options.sizeMiB >= 128 ? std::min(pairs, 3) : pairs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "InstallBench: %s\n", e.what());
        return 1;
    }
    return 0;
}
