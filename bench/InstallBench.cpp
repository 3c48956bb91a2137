// A fresh install of one product from a local dist folder: a zip of a sealed
// bundle with one big binary and 2,000 small files. Against `unzip -q` and
// `cp -a` of the same zip in the same run. Each install starts with an empty
// download cache and home, so the copy into the cache, its SHA-256, the
// unpack, both seal checks and the copy into place all count.
//
//   InstallBench [--size-mib=250] [--dir=PATH] [Google Benchmark options]
//
// --size-mib sizes the big binary. The zip uses zip's default compression:
// the small files are deflated, the binary (incompressible) is stored.

#include <benchmark/benchmark.h>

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

constexpr int kSmallFiles = 2000;
constexpr int kFilesPerFolder = 100;

struct Timing {
    double seconds = 0;
    int runs = 0;
    double mean() const { return runs ? seconds / runs : 0; }
};

Timing ours, baseline;
fs::path work, distFolder, zipFile, home, downloads, unzipped, copied;
int64_t bigBytes = 0;
ql::Product product;

// Seconds spent in each phase the installer reports, over all runs, in the
// order the phases first came.
std::vector<std::string> phaseOrder;
std::map<std::string, double> phaseSeconds;

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Bytes that differ per file, so no two resources are alike.
std::string smallFile(int index) {
    const size_t size = 512 + static_cast<size_t>(index * 7919 % 15872);
    std::string s(size, '\0');
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 1;
    for (auto& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (x >> 24) % 26);  // text-like, as presets are
    }
    return s;
}

void makeFixture(const fs::path& src) {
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
    ql::bench::makeFile(bundle / "Contents/MacOS/Bench", bigBytes);
    ::chmod((bundle / "Contents/MacOS/Bench").c_str(), 0755);
    for (int i = 0; i < kSmallFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Presets %02d/Preset %04d.preset", i / kFilesPerFolder, i);
        writeText(bundle / "Contents/Resources" / name, smallFile(i));
    }
    ql::CodeSeal::sign(bundle);

    // zip stores paths relative to where it runs.
    fs::create_directories(distFolder);
    const fs::path cwd = fs::current_path();
    fs::current_path(src);
    const bool zipped = ql::bench::runTool({"zip", "-q", "-r", zipFile.string(), "Bench.vst3"});
    fs::current_path(cwd);
    if (!zipped) throw std::runtime_error("zip failed");
    fs::remove_all(src);
}

void emptyFolder(const fs::path& p) {
    fs::remove_all(p);
    fs::create_directories(p);
}

// Both sides start with the last run's writes on disk.
void settle() { ::sync(); }

void BM_Install(benchmark::State& state) {
    const fs::path installed = home / "Library/Audio/Plug-Ins/VST3/Bench.vst3";
    for (auto _ : state) {
        state.PauseTiming();
        emptyFolder(home);
        emptyFolder(downloads);
        settle();
        std::string phase;
        Clock::time_point phaseStart;
        auto progress = [&](const ql::JobPhase& p, double) {
            const std::string text(p.text());
            if (text == phase) return;
            const auto now = Clock::now();
            if (!phase.empty()) phaseSeconds[phase] += std::chrono::duration<double>(now - phaseStart).count();
            phase = text;
            phaseStart = now;
            if (p.kind() == ql::JobPhase::Kind::done) return;
            if (!phaseSeconds.count(text)) {
                phaseOrder.push_back(text);
                phaseSeconds[text] = 0;
            }
        };
        state.ResumeTiming();

        const auto start = Clock::now();
        try {
            const auto installer = ql::Installer::forSelfTest(home, downloads, ql::LocalFileSource({{"dist", distFolder}}));
            const auto result = installer.install(product, {ql::Format::vst3}, ql::InstalledBundle::Scope::user, progress);
            if (result.installed.size() != 1) state.SkipWithError("nothing installed");
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        ours.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++ours.runs;

        state.PauseTiming();
        std::error_code ec;
        if (fs::file_size(installed / "Contents/MacOS/Bench", ec) != static_cast<uintmax_t>(bigBytes))
            state.SkipWithError("the installed binary has the wrong size");
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * bigBytes);
}

void BM_UnzipCp(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(unzipped);
        emptyFolder(copied);
        settle();
        state.ResumeTiming();

        const auto start = Clock::now();
        if (!ql::bench::runTool({"unzip", "-q", zipFile.string(), "-d", unzipped.string()}) ||
            !ql::bench::runTool({"cp", "-a", (unzipped / "Bench.vst3").string(), copied.string() + "/"})) {
            state.SkipWithError("unzip or cp failed");
            break;
        }
        baseline.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++baseline.runs;
    }
    state.SetBytesProcessed(state.iterations() * bigBytes);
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
    auto options = ql::bench::takeOptions(argc, argv);
    if (!explicitSize) options.sizeMiB = 250;
    bigBytes = options.sizeMiB << 20;

    fs::create_directories(options.dir);
    std::string tmpl = (fs::absolute(options.dir) / "ql-bench-install-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    work = tmpl;
    distFolder = work / "dist";
    zipFile = distFolder / "Bench.zip";
    home = work / "home";
    downloads = work / "downloads";
    unzipped = work / "unzipped";
    copied = work / "copied";

    // The installer's log, trash and home all stay inside the work folder.
    fs::create_directories(work / "share");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (work / "share").c_str(), 1);
    ::setenv("QL_CENTER_LOG", (work / "Center.log").c_str(), 1);

    int status = 0;
    try {
        makeFixture(work / "src");

        ql::Artifact artifact;
        artifact.root = "dist";
        artifact.file = "Bench.zip";
        artifact.type = "zip";
        artifact.sha256 = ql::Hashing::sha256(zipFile);
        artifact.bytes = static_cast<int64_t>(fs::file_size(zipFile));
        artifact.bundle = "Bench.vst3";
        product.id = "bench";
        product.name = "Bench";
        product.bundleId = "com.quellon.bench";
        product.bundleName = "Bench";
        product.latest = "1.0.0";
        product.formats = {ql::Format::vst3};
        product.artifacts["vst3"] = artifact;

        const int iterations = options.sizeMiB >= 128 ? 3 : 10;
        benchmark::RegisterBenchmark("Installer::install", BM_Install)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("unzip -q && cp -a", BM_UnzipCp)->Iterations(iterations)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        if (ours.runs && baseline.runs) {
            const double ratio = ours.mean() / baseline.mean();
            std::printf("\n%lld MiB binary + %d small files, zip of %.1f MB: %.2f s (Center) vs %.2f s (unzip + cp)\n",
                        static_cast<long long>(options.sizeMiB), kSmallFiles, artifact.bytes / 1e6, ours.mean(),
                        baseline.mean());
            std::printf("install phases (mean s):");
            for (const auto& name : phaseOrder) std::printf("  %s %.2f", name.c_str(), phaseSeconds[name] / ours.runs);
            std::printf("\n");
            ql::bench::printGoal("install time ratio (Center time / unzip + cp time)", ratio, "<= 1.5", ratio <= 1.5);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "InstallBench: %s\n", e.what());
        status = 1;
    }

    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
