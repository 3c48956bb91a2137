// The scan of installed bundles over N and 5N bundles (an Info.plist each,
// half in the VST3 folder, half in Components), warm in the page cache.
// Prints the time per bundle for both, how it grows with the count, and the
// N-bundle scan as a fraction of the 4 s tick: the tick rescans on the main
// thread while the Center is idle.
//
//   ScanBench [--bundles=1000] [--dir=PATH] [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "engine/Scanner.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// With the 0.1 goal checked in main(), this allows 400 ms for one scan of the small tree.
constexpr double kTickSeconds = 4.0;

// Sums the scans of one tree so that main() can compare the two trees once the library has
// finished. The mean is 0 when nothing ran, which avoids a division by zero.
struct Timing {
    double seconds = 0;
    int runs = 0;
    double mean() const { return runs ? seconds / runs : 0; }
};

// The bundle count serves twice: makeTree() writes that many, and BM_Scan expects the scan to find
// exactly that many.
struct Tree {
    fs::path root;
    int bundles = 0;
    Timing timing;
};

// Registered benchmarks hold pointers to these until they run, and main() reads the timings
// afterwards, so they live for the whole program.
Tree small, large;

// An Info.plist of the size and keys a plug-in's usually has.
std::string infoPlist(int index) {
    // The index goes into the name, executable and identifier, so no two bundles of one tree share
    // them.
    const std::string n = std::to_string(index);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
           "\t<key>CFBundleExecutable</key>\n\t<string>Bench" + n + "</string>\n"
           "\t<key>CFBundleGetInfoString</key>\n\t<string>Bench " + n + " 1.4.2, Copyright Quellon</string>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>com.quellon.bench" + n + "</string>\n"
           "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
           "\t<key>CFBundleName</key>\n\t<string>Bench " + n + "</string>\n"
           "\t<key>CFBundlePackageType</key>\n\t<string>BNDL</string>\n"
           "\t<key>CFBundleShortVersionString</key>\n\t<string>1.4.2</string>\n"
           "\t<key>CFBundleSignature</key>\n\t<string>Qlnb</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>142</string>\n"
           "\t<key>LSMinimumSystemVersion</key>\n\t<string>11.0</string>\n"
           "\t<key>NSHumanReadableCopyright</key>\n\t<string>Copyright Quellon. All rights reserved.</string>\n"
           "</dict>\n</plist>\n";
}

void makeTree(Tree& tree) {
    const fs::path vst3 = tree.root / "Library/Audio/Plug-Ins/VST3";
    const fs::path components = tree.root / "Library/Audio/Plug-Ins/Components";
    for (int i = 0; i < tree.bundles; ++i) {
        // Even indexes go to VST3 and odd ones to Components: 5 bundles split 3 and 2. With a
        // single bundle the Components folder is never made.
        const fs::path bundle = i % 2 ? components / ("Bench" + std::to_string(i) + ".component")
                                      : vst3 / ("Bench" + std::to_string(i) + ".vst3");
        fs::create_directories(bundle / "Contents");
        std::ofstream out(bundle / "Contents/Info.plist", std::ios::binary);
        out << infoPlist(i);
        // A stream that failed to open also ends up here; the exception reaches the catch in
        // main(), so the half-written tree is still removed.
        if (!out) throw std::runtime_error("cannot write " + bundle.string());
    }
}

void BM_Scan(benchmark::State& state, Tree* tree) {
    const ql::Scanner scanner(tree->root, std::nullopt);
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto found = scanner.scan();
        // The clock is read while the result is still alive, so freeing it is not counted, and
        // neither is building the scanner before the loop.
        tree->timing.seconds += std::chrono::duration<double>(Clock::now() - start).count();
        ++tree->timing.runs;
        // The time per bundle is divided by the requested count, so a scan that finds another
        // number would make it meaningless. SkipWithError does not leave the loop by itself, hence
        // the break.
        if (found.size() != static_cast<size_t>(tree->bundles)) {
            state.SkipWithError("the scan missed bundles");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * tree->bundles);
}

// Takes --bundles=N out of argv before the shared options are read.
int takeBundles(int& argc, char** argv) {
    int bundles = 1000;
    int out = 1;
    // Compacts argv in place: "prog --bundles=200 --dir=x" becomes "prog --dir=x" with argc 2. A
    // repeated option takes its last value, and 0 is raised to 1.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--bundles=", 0) == 0)
            bundles = std::max(1, std::stoi(a.substr(10)));
        else
            argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return bundles;
}

}  // namespace

int main(int argc, char** argv) {
    const int bundles = takeBundles(argc, argv);
    const auto options = ql::bench::takeOptions(argc, argv);

    fs::create_directories(options.dir);
    std::string tmpl = (fs::absolute(options.dir) / "ql-bench-scan-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself and needs the parent folder to exist. The
    // fresh folder belongs to this run alone, so it can be removed whole at the end.
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path work = tmpl;
    small = {work / "small", bundles, {}};
    large = {work / "large", 5 * bundles, {}};

    int status = 0;
    // Errors thrown from here on are caught, so control still reaches the removal of the work
    // folder.
    try {
        makeTree(small);
        makeTree(large);
        // Warm: the first scan reads the folders into the page cache.
        for (Tree* t : {&small, &large}) ql::Scanner(t->root, std::nullopt).scan();

        const std::string smallName = "Scanner::scan/" + std::to_string(small.bundles);
        const std::string largeName = "Scanner::scan/" + std::to_string(large.bundles);
        // Fixed iteration counts skip the library's calibration passes, which would also add to
        // the tree's timing.
        benchmark::RegisterBenchmark(smallName.c_str(), BM_Scan, &small)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(largeName.c_str(), BM_Scan, &large)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();

        // A benchmark filter can leave one tree unscanned, and then there is no ratio to print.
        if (small.timing.runs && large.timing.runs) {
            const double perSmall = small.timing.mean() / small.bundles;
            const double perLarge = large.timing.mean() / large.bundles;
            std::printf("\n%d bundles: %.1f us a bundle (%.1f ms a scan); %d bundles: %.1f us a bundle (%.1f ms a scan)\n",
                        small.bundles, perSmall * 1e6, small.timing.mean() * 1e3, large.bundles, perLarge * 1e6,
                        large.timing.mean() * 1e3);
            // Near 1 means the cost rises linearly with the count; a quadratic scan would give
            // about 5. For example, 40 ms for 1000 bundles is 40 us each and 250 ms for 5000 is 50
            // us each, a growth of 1.25, within the goal.
            const double growth = perLarge / perSmall;
            const std::string growthWhat = "scan time a bundle, " + std::to_string(large.bundles) + " / " +
                                           std::to_string(small.bundles) + " bundles";
            ql::bench::printGoal(growthWhat.c_str(), growth, "<= 1.5 (flat)", growth <= 1.5);
            const double tick = small.timing.mean() / kTickSeconds;
            const std::string tickWhat = std::to_string(small.bundles) + "-bundle scan as a fraction of the 4 s tick";
            ql::bench::printGoal(tickWhat.c_str(), tick, "<= 0.1", tick <= 0.1);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ScanBench: %s\n", e.what());
        status = 1;
    }

    std::error_code ec;
    // The error_code overload reports a failure instead of throwing outside the try; leftovers do
    // not change the exit status.
    fs::remove_all(work, ec);
    return status;
}
