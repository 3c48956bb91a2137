// Start to the first frame of the main window, off-screen, and the resident
// memory right after that frame (VmRSS, and the peak VmHWM), against a bare
// Qt Quick window of the same size holding one Rectangle. Each start is a
// process of its own, timed from just before the parent starts it; the two
// run in turn (one unmeasured pair first, to warm the page cache), and every
// pair gives one ratio of ours over the bare window's.
//
//   WindowBench [--pairs=7] [--dir=PATH]

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include "WindowChild.h"

namespace {

using namespace ql::bench;

constexpr const char* kBareWindow = R"(import QtQuick
Window {
    width: 1400
    height: 880
    visible: true
    Rectangle { anchors.fill: parent; color: "#181816" }
}
)";

std::string firstFrameReport(const FrameWatch& frames, int64_t startNs) {
    if (!frames.waitPast(0, 60000)) failChild("no frame within a minute");
    const std::string status = procStatus();
    return "first-frame-ms=" + std::to_string(msSince(startNs, frames.swappedNs(0))) +
           " rss-kib=" + std::to_string(statusKiB(status, "VmRSS")) + " hwm-kib=" + std::to_string(statusKiB(status, "VmHWM"));
}

// The windowed app's own start-up, up to its first frame.
[[noreturn]] void mainWindowChild(int& argc, char** argv, int64_t startNs) {
    MainWindowRun run = startMainWindow(argc, argv);
    finishChild(firstFrameReport(*run.frames, startNs));
}

// The least a Qt Quick window needs, on the same software scene graph.
[[noreturn]] void bareWindowChild(int& argc, char** argv, int64_t startNs) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(kBareWindow);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) failChild("the bare window could not be made");
    FrameWatch frames(window);
    finishChild(firstFrameReport(frames, startNs));
}

struct Start {
    double ms = 0, rssMiB = 0, hwmMiB = 0;
};

bool measure(const char* mode, Start& out) {
    const std::string report = runChild(mode, {});
    out = {reported(report, "first-frame-ms"), reported(report, "rss-kib") / 1024, reported(report, "hwm-kib") / 1024};
    return !report.empty() && out.ms > 0 && out.rssMiB > 0 && out.hwmMiB > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string mode = argument(argc, argv, "child"); !mode.empty()) {
        limitChild();
        const int64_t startNs = std::stoll(argument(argc, argv, "start-ns"));
        if (mode == "window") mainWindowChild(argc, argv, startNs);
        if (mode == "bare") bareWindowChild(argc, argv, startNs);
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

    std::printf("Start to the first frame, off-screen at 1400 x 880, each start its own process:\n");
    ms.print("start to first frame", "main window", "bare window", "ms");
    rss.print("VmRSS after the first frame", "main window", "bare window", "MiB");
    hwm.print("VmHWM after the first frame", "main window", "bare window", "MiB");
    return 0;
}
