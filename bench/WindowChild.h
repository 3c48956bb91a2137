#pragma once

// What the window benchmarks share. Each measurement runs in a child process
// of its own (the benchmark program run again with --child=MODE), so every
// start is a cold start of the process and one run's caches, fonts and QML
// types never help the next. The parent prepares the child's surroundings
// (a private home, the offscreen platform) and reads one line of
// "key=value" pairs from the child's standard output.
//
// Frames under the offscreen platform: the software scene graph renders a
// frame when the window asks for an update (or is exposed), and says so with
// frameSwapped after the backing store is flushed. A benchmark changes the
// scene, lets the event loop run and takes the wall time until the next
// frameSwapped. QT_QPA_UPDATE_IDLE_TIME=0 makes the update request come on
// the next turn of the event loop instead of after the platform's 5 ms of
// idle time, so that pause, which no drawing needs, is not counted.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include "BenchSupport.h"
#include "design/DesignModule.h"
#include "model/AppModel.h"
#include "shell/app/QtPlatform.h"
#include "shell/app/ShellModule.h"
#include "bridge/ModelBridge.h"

namespace ql::bench {

// --- Parent side ---

// Gives the children of this process a private home under `dir`, made
// afresh: HOME, the XDG folders and the Center's own folders, no server from
// the environment, and the offscreen platform.
inline void prepareChildHome(const std::filesystem::path& relativeOrAbsolute) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::absolute(relativeOrAbsolute);
    fs::remove_all(dir);
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all);
    const auto set = [&](const char* name, const fs::path& path) { ::setenv(name, path.c_str(), 1); };
    set("HOME", dir);
    set("XDG_CONFIG_HOME", dir / ".config");
    set("XDG_DATA_HOME", dir / ".local/share");
    set("XDG_CACHE_HOME", dir / ".cache");
    set("XDG_STATE_HOME", dir / ".local/state");
    set("XDG_RUNTIME_DIR", dir / "run");
    set("QL_CENTER_DIR", dir / "center");
    set("QL_CENTER_LOG", dir / "logs/Center.log");
    set("QL_CENTER_CACHE", dir / "cache");
    set("QL_SHARED_DIR", dir / "shared");
    for (const char* name : {"QL_CENTER_SERVER", "QL_SERVER_URL", "QL_CENTER_USER_ROOT", "QL_CENTER_SYSTEM_ROOT",
                             "QL_CENTER_CATALOGUE", "DISPLAY", "WAYLAND_DISPLAY"})
        ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("QT_QPA_UPDATE_IDLE_TIME", "0", 1);
}

// Runs this program again as `--child=MODE` with `extra` arguments; the
// child's report, or empty (with a message) when it failed. `startNs` is
// set to the monotonic time just before the child was started.
inline std::string runChild(const std::string& mode, const std::vector<std::string>& extra, int64_t* startNs = nullptr) {
    std::vector<std::string> args{"/proc/self/exe", "--child=" + mode};
    args.insert(args.end(), extra.begin(), extra.end());
    std::string out;
    const int64_t t0 = monotonicNs();
    args.push_back("--start-ns=" + std::to_string(t0));
    if (startNs) *startNs = t0;
    if (!runTool(args, &out) || out.empty()) {
        std::fprintf(stderr, "the %s child failed: %s\n", mode.c_str(), out.c_str());
        return {};
    }
    return out;
}

// The value of --NAME=VALUE in argv, or empty.
inline std::string argument(int argc, char** argv, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string a = argv[i]; a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
    return {};
}

// --- Child side ---

// A child that hangs (no window, no frame) ends itself.
inline void limitChild(unsigned seconds = 180) {
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(seconds);
}

// The report goes out and the process ends at once: tearing the scene and
// the model down is not what is measured.
[[noreturn]] inline void finishChild(const std::string& report) {
    std::fputs(report.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(0);
}

[[noreturn]] inline void failChild(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::fflush(stderr);
    ::_exit(1);
}

// Counts the frames of one window and keeps the time of each.
class FrameWatch {
public:
    explicit FrameWatch(QQuickWindow* window) {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            swaps_.push_back(monotonicNs());
            if (onFrame) onFrame();
        }, Qt::DirectConnection);
    }
    int count() const { return static_cast<int>(swaps_.size()); }
    // When frame `index` (from 0) was swapped.
    int64_t swappedNs(int index) const { return swaps_.at(static_cast<size_t>(index)); }
    int64_t lastNs() const { return swaps_.empty() ? 0 : swaps_.back(); }
    // Called in each frame, just after it was swapped.
    std::function<void()> onFrame;

    // Lets the event loop run until `done`; false after `timeoutMs`.
    // The loop sleeps until an event comes; a timer wakes it to look at the clock.
    static bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        QTimer wake;
        wake.start(50);
        while (!done()) {
            if (t.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    // Until the window has swapped more than `seen` frames.
    bool waitPast(int seen, int timeoutMs = 20000) const {
        return waitUntil([&] { return count() > seen; }, timeoutMs);
    }
    // Lets the window come to rest: no frame for `quietMs`, at most `limitMs` in all.
    void settle(int quietMs = 300, int limitMs = 5000) const {
        QElapsedTimer t;
        t.start();
        int seen = count();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < quietMs && t.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (count() != seen) {
                seen = count();
                quiet.restart();
            }
        }
    }

private:
    std::vector<int64_t> swaps_;
};

// The main window as the windowed app starts it: the design layer before the
// QApplication, the shell's QML types, one model for the whole run on the
// desktop services of Qt, the bridge driven from the event loop,
// MainWindow.qml. No tray (there is none under the offscreen platform) and
// no link listener. No server either: the start must not wait on, or reach,
// the network.
struct MainWindowRun {
    std::unique_ptr<QApplication> app;
    std::shared_ptr<QtPlatform> platform;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<ModelBridge> bridge;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    std::unique_ptr<FrameWatch> frames;
    // When the start reached main(), had its application, had its model and
    // had loaded the window (monotonic ns): where the time goes.
    int64_t mainNs = 0, appNs = 0, modelNs = 0, loadedNs = 0;
};

// `argc` and `argv` must outlive the run, as QApplication's do.
inline MainWindowRun startMainWindow(int& argc, char** argv) {
    MainWindowRun run;
    run.mainNs = monotonicNs();
    DesignModule::beforeApp();
    run.app = std::make_unique<QApplication>(argc, argv);
    run.appNs = monotonicNs();
    QApplication::setApplicationName(QStringLiteral("Quellon Center"));
    QApplication::setDesktopFileName(QStringLiteral("com.quellon.center"));
    ShellModule::registerTypes();
    const MainQueue queue = MainQueue::shared();
    ModelBridge::driveFromEventLoop(queue);
    run.platform = std::make_shared<QtPlatform>(queue);
    AppModel::Environment env;
    env.queue = queue;
    env.platform = run.platform;
    run.model = AppModel::create(std::move(env));
    run.model->setServer("");
    run.modelNs = monotonicNs();
    run.bridge = std::make_unique<ModelBridge>(run.model);
    run.engine = std::make_unique<QQmlApplicationEngine>();
    run.engine->setInitialProperties({{"bridge", QVariant::fromValue(run.bridge.get())},
                                      {"platform", QVariant::fromValue<QObject*>(run.platform.get())}});
    run.engine->load(QUrl(QString(ShellModule::qmlFolder) + "MainWindow.qml"));
    run.loadedNs = monotonicNs();
    if (run.engine->rootObjects().isEmpty()) failChild("the main window could not be made");
    run.window = qobject_cast<QQuickWindow*>(run.engine->rootObjects().first());
    if (!run.window) failChild("the main window is not a window");
    run.platform->setWindow(run.window);
    // The platform exposes a shown window on a later turn of the event loop,
    // so no frame can have been drawn yet.
    run.frames = std::make_unique<FrameWatch>(run.window);
    return run;
}

// The milliseconds from `startNs` (the parent's clock, just before it started
// this process) to `ns`.
inline double msSince(int64_t startNs, int64_t ns) { return static_cast<double>(ns - startNs) / 1e6; }

}  // namespace ql::bench
