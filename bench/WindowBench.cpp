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

std::string firstFrameReport(const FrameWatch& frames, int64_t startNs) {
    if (!frames.waitPast(0, 60000)) failChild("no frame within a minute");
    const int64_t firstNs = frames.swappedNs(0);
    FrameWatch::waitUntil([&] { return monotonicNs() - firstNs >= int64_t(kSettleMs) * 1'000'000; }, kSettleMs + 5000);
    const std::string status = procStatus();
    return "first-frame-ms=" + std::to_string(msSince(startNs, firstNs)) +
           " rss-kib=" + std::to_string(statusKiB(status, "VmRSS")) + " hwm-kib=" + std::to_string(statusKiB(status, "VmHWM"));
}

// The windowed app's own start-up, up to its first frame.
[[noreturn]] void mainWindowChild(int& argc, char** argv, int64_t startNs) {
    MainWindowRun run = startMainWindow(argc, argv);
    finishChild(firstFrameReport(*run.frames, startNs));
}

struct Start {
    double ms = 0, rssMiB = 0, hwmMiB = 0;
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
    for (int i = 0; i < pairs; ++i) {
        if (!measure("window", ours) || !measure("bare", bare)) return 1;
        ms.add(ours.ms, bare.ms);
        rss.add(ours.rssMiB, bare.rssMiB);
        hwm.add(ours.hwmMiB, bare.hwmMiB);
    }

    std::printf("Start to the first frame, off-screen at 1400 x 880 on the software scene graph, each start its own "
                "process;\nthe bare window is a program of its own (%s):\n", QL_BARE_WINDOW);
    printSpread("main window: start to first frame", ms.ours, "ms");
    printSpread("bare window: start to first frame", ms.baseline, "ms");
    printSpread("main window: VmRSS 1.5 s after the first frame", rss.ours, "MiB");
    printSpread("bare window: VmRSS 1.5 s after the first frame", rss.baseline, "MiB");
    hwm.print("VmHWM 1.5 s after the first frame", "main window", "bare window", "MiB");
    printRatio("start to first frame, main / bare", ms.ratio, kStartGoal, true);
    printRatio("VmRSS 1.5 s after the first frame, main / bare", rss.ratio, kMemoryGoal, true);
    return 0;
}
