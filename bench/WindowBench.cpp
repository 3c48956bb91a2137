// Start to the first frame of the main window, off-screen on the software
// scene graph, and its resident memory 1.5 s after that frame (VmRSS, and the
// peak VmHWM), against the least Qt Quick window: a program of its own
// (bench/baseline/BareQuickWindow, which links Qt Quick and nothing of ours)
// with a Window of the same size holding one Rectangle. Each start is a
// process of its own, timed from just before the parent starts it; the two
// run in turn (one unmeasured pair first, to warm the page cache), and every
// pair gives one ratio of ours over the bare window's.
//
//   WindowBench [--pairs=7] [--dir=PATH]

#include "WindowChild.h"

namespace {

using namespace ql::bench;

// How long after the first frame the resident memory is read: what the
// window loads or builds just after showing itself counts too.
constexpr int kSettleMs = 1500;
constexpr double kStartGoal = 4, kMemoryGoal = 2;

std::string firstFrameReport(const MainWindowRun& run, int64_t startNs) {
    const FrameWatch& frames = *run.frames;
    if (!frames.waitPast(0, 60000)) failChild("no frame within a minute");
    const int64_t firstNs = frames.swappedNs(0);
    FrameWatch::waitUntil([&] { return monotonicNs() - firstNs >= int64_t(kSettleMs) * 1'000'000; }, kSettleMs + 5000);
    const std::string status = procStatus();
    const auto at = [&](const char* name, int64_t ns) {
        return std::string(" ") + name + "=" + std::to_string(msSince(startNs, ns));
    };
    return "first-frame-ms=" + std::to_string(msSince(startNs, firstNs)) + at("main-ms", run.mainNs) +
           at("app-ms", run.appNs) + at("model-ms", run.modelNs) + at("loaded-ms", run.loadedNs) +
           " rss-kib=" + std::to_string(statusKiB(status, "VmRSS")) + " hwm-kib=" + std::to_string(statusKiB(status, "VmHWM"));
}

// The windowed app's own start-up, up to its first frame.
[[noreturn]] void mainWindowChild(int& argc, char** argv, int64_t startNs) {
    MainWindowRun run = startMainWindow(argc, argv);
    finishChild(firstFrameReport(run, startNs));
}

struct Start {
    double ms = 0, rssMiB = 0, hwmMiB = 0;
    // The main window's start up to main(), its application, its model and its loaded window.
    double mainMs = 0, appMs = 0, modelMs = 0, loadedMs = 0;
};

// "window" runs this program's main-window child; "bare" the baseline program.
bool measure(const std::string& mode, Start& out) {
    std::string report;
    if (mode == "bare") {
        if (!runTool({QL_BARE_WINDOW, "--start-ns=" + std::to_string(monotonicNs()),
                      "--settle-ms=" + std::to_string(kSettleMs)},
                     &report) ||
            report.empty()) {
            std::fprintf(stderr, "the bare window failed: %s\n", report.c_str());
            return false;
        }
    } else {
        report = runChild(mode, {});
    }
    out = {reported(report, "first-frame-ms"), reported(report, "rss-kib") / 1024, reported(report, "hwm-kib") / 1024};
    if (mode != "bare")
        for (auto [field, name] : {std::pair{&Start::mainMs, "main-ms"}, {&Start::appMs, "app-ms"},
                                   {&Start::modelMs, "model-ms"}, {&Start::loadedMs, "loaded-ms"}})
            out.*field = reported(report, name);
    return !report.empty() && out.ms > 0 && out.rssMiB > 0 && out.hwmMiB > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string mode = argument(argc, argv, "child"); !mode.empty()) {
        limitChild();
        const int64_t startNs = std::stoll(argument(argc, argv, "start-ns"));
        if (mode == "window") mainWindowChild(argc, argv, startNs);
        failChild("unknown child mode " + mode);
    }

    const int pairs = takePairs(argc, argv, 7);
    const Options options = takeOptions(argc, argv);
    prepareChildHome(options.dir / "window-bench-home");

    Start ours, bare;
    if (!measure("window", ours) || !measure("bare", bare)) return 1;
    PairedValues ms, rss, hwm;
    std::vector<double> toMain, toApp, toModel, toLoaded;
    for (int i = 0; i < pairs; ++i) {
        if (!measure("window", ours) || !measure("bare", bare)) return 1;
        toMain.push_back(ours.mainMs);
        toApp.push_back(ours.appMs);
        toModel.push_back(ours.modelMs);
        toLoaded.push_back(ours.loadedMs);
        ms.add(ours.ms, bare.ms);
        rss.add(ours.rssMiB, bare.rssMiB);
        hwm.add(ours.hwmMiB, bare.hwmMiB);
    }

    std::printf("Start to the first frame, off-screen at 1400 x 880 on the software scene graph, each start its own "
                "process;\nthe bare window is a program of its own (%s):\n", QL_BARE_WINDOW);
    printSpread("main window: start to first frame", ms.ours, "ms");
    printSpread("bare window: start to first frame", ms.baseline, "ms");
    std::printf("Where the main window's start goes (ms from the start):\n");
    printSpread("  in main()", toMain, "ms");
    printSpread("  with its application", toApp, "ms");
    printSpread("  with its model", toModel, "ms");
    printSpread("  with its window loaded (the first frame follows)", toLoaded, "ms");
    printSpread("main window: VmRSS 1.5 s after the first frame", rss.ours, "MiB");
    printSpread("bare window: VmRSS 1.5 s after the first frame", rss.baseline, "MiB");
    hwm.print("VmHWM 1.5 s after the first frame", "main window", "bare window", "MiB");
    printRatio("start to first frame, main / bare", ms.ratio, kStartGoal, true);
    printRatio("VmRSS 1.5 s after the first frame, main / bare", rss.ratio, kMemoryGoal, true);
    return 0;
}
