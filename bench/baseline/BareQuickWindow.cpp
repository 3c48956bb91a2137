// The least Qt Quick window, as a program of its own: a Window of 1400 x 880
// holding one Rectangle, on the software scene graph. It links Qt Quick and
// nothing of ours, so its start-up and memory are what any Qt Quick window
// costs. The window benchmarks start it as their baseline, in the same
// surroundings as the main window's child:
//
//   BareQuickWindow --start-ns=N [--settle-ms=1500]
//
// prints "first-frame-ms=… rss-kib=… hwm-kib=…": the milliseconds from N
// (CLOCK_MONOTONIC, taken by the parent just before it started this
// process) to the first frame, and the resident memory `settle-ms` after it.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>

namespace {

constexpr const char* kWindow = R"(import QtQuick
Window {
    width: 1400
    height: 880
    visible: true
    Rectangle { anchors.fill: parent; color: "#181816" }
}
)";

int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long long statusKiB(const std::string& status, const std::string& field) {
    const size_t at = status.find("\n" + field + ":");
    return at == std::string::npos ? -1 : std::strtoll(status.c_str() + at + field.size() + 2, nullptr, 10);
}

std::string option(int argc, char** argv, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    for (int i = 1; i < argc; ++i)
        if (std::string a = argv[i]; a.rfind(prefix, 0) == 0) return a.substr(prefix.size());
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string start = option(argc, argv, "start-ns");
    if (start.empty()) {
        std::fprintf(stderr, "usage: BareQuickWindow --start-ns=N [--settle-ms=1500]\n");
        return 2;
    }
    const int64_t startNs = std::stoll(start);
    const std::string settle = option(argc, argv, "settle-ms");
    const int settleMs = settle.empty() ? 1500 : std::stoi(settle);

    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(kWindow);
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window) {
        std::fprintf(stderr, "the bare window could not be made\n");
        return 1;
    }
    int64_t firstNs = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (firstNs) return;
        firstNs = monotonicNs();
        QTimer::singleShot(settleMs, &app, [&] {
            std::ifstream in("/proc/self/status");
            const std::string status = "\n" + std::string(std::istreambuf_iterator<char>(in), {});
            std::printf("first-frame-ms=%.3f rss-kib=%lld hwm-kib=%lld\n", double(firstNs - startNs) / 1e6,
                        statusKiB(status, "VmRSS"), statusKiB(status, "VmHWM"));
            std::fflush(stdout);
            // Tearing the window down is not what is measured.
            ::_exit(0);
        });
    }, Qt::DirectConnection);
    QTimer::singleShot(60000, &app, [] {
        std::fprintf(stderr, "no frame within a minute\n");
        ::_exit(1);
    });
    return app.exec();
}
