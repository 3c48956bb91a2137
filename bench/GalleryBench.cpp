// Off-screen render of the component gallery in both palettes against a bare
// Qt Quick window with one Rectangle, drawn the same way in the same run:
// time per frame (a full software render and read-back at 1200 x 960), the
// time to build each scene, and the peak memory each adds.
//
//   GalleryBench [Google Benchmark options]

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "BenchSupport.h"
#include "design/DesignModule.h"
#include "design/Theme.h"

namespace {

using Clock = std::chrono::steady_clock;

// Members are destroyed in reverse order, so the root item goes before the window whose content
// item it hangs from.
struct Scene {
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    double buildSeconds = 0;
    double frameSeconds = 0;
    double peakMiB = 0;
};

// Borrowed from the stack of `main`, which sets it before the first `build`. The scenes are
// declared after the engine there, so they are destroyed before it.
QQmlEngine* engine = nullptr;

// Non-empty inline text takes precedence over the URL. The caller owns the returned item, which
// outlives the local component.
std::unique_ptr<QQuickItem> build(const QUrl& url, const QByteArray& inline_, bool dark) {
    QQmlComponent c(engine);
    if (inline_.isEmpty())
        c.loadUrl(url);
    else
        c.setData(inline_, QUrl("file:///baseline.qml"));
    // The theme is handed over as an initial property, so it is set before creation completes.
    QObject* o = c.createWithInitialProperties(
        {{"theme", QVariant::fromValue(static_cast<QObject*>(ql::Theme::forScheme(dark)))}});
    if (!o) std::fprintf(stderr, "%s\n", qPrintable(c.errorString()));
    return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(o));
}

Scene show(const QUrl& url, const QByteArray& inline_, bool dark) {
    Scene s;
    const auto t0 = Clock::now();
    s.root = build(url, inline_, dark);
    s.window = std::make_unique<QQuickWindow>();
    s.window->resize(1200, 960);
    // This sets the visual parent only; ownership stays with `s.root`.
    s.root->setParentItem(s.window->contentItem());
    s.window->show();
    QTest::qWaitForWindowExposed(s.window.get());
    // The first grab forces a complete render inside the timed span, so the build time covers
    // loading, exposure and one frame.
    s.window->grabWindow();
    s.buildSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    return s;
}

// Keeps its own clock beside the library's because `main` needs the mean frame time after the run.
// For example, 60 frames in 0.6 s store 0.01 s in the scene.
void BM_Frame(benchmark::State& state, Scene* scene) {
    int frames = 0;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        // A change at the root makes the whole scene draw again.
        scene->root->setOpacity(frames % 2 ? 1.0 : 0.999);
        QImage img = scene->window->grabWindow();
        benchmark::DoNotOptimize(img.constBits());
        ++frames;
    }
    // The lower bound of 1 keeps the divisor from being zero if the loop made no pass.
    scene->frameSeconds = std::chrono::duration<double>(Clock::now() - t0).count() / std::max(1, frames);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ql::DesignModule::beforeApp();
    QGuiApplication app(argc, argv);
    ql::DesignModule::registerTypes();
    QQmlEngine qml;
    engine = &qml;

    // Peak memory never falls, so the order of the readings matters: start, bare window, then
    // galleries. With readings of 80, 110 and 190 MiB, the bare window adds 30 and the galleries
    // add 80.
    const double startMiB = ql::bench::peakRssMiB();
    const QUrl gallery = QUrl::fromLocalFile(QL_SOURCE_DIR "/tests/design/Gallery.qml");
    Scene bare = show({}, "import QtQuick\nRectangle { property QtObject theme; width: 1200; height: 960; color: \"#181816\" }", true);
    bare.peakMiB = ql::bench::peakRssMiB();
    Scene dark = show(gallery, {}, true);
    Scene light = show(gallery, {}, false);
    // The benchmarks keep plain pointers to these scenes, which must therefore stay alive until
    // the run has ended.
    for (auto [name, scene] : {std::pair{"frame/bare-rectangle", &bare}, {"frame/gallery-dark", &dark},
                               {"frame/gallery-light", &light}})
        benchmark::RegisterBenchmark(name, BM_Frame, scene)->Iterations(60)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double bareMiB = bare.peakMiB - startMiB;

    // Both palettes count equally: 12 ms and 14 ms give 13 ms, which is held against the 16.7 ms
    // goal.
    const double frame = (dark.frameSeconds + light.frameSeconds) / 2;
    std::printf("\nbare window: build %.1f ms, frame %.2f ms, peak memory +%.1f MiB\n", bare.buildSeconds * 1e3,
                bare.frameSeconds * 1e3, bareMiB);
    // Taken after the benchmark run, so this peak includes the repeated frames as well as building
    // both galleries.
    const double allMiB = ql::bench::peakRssMiB();
    std::printf("gallery (both palettes): build %.1f / %.1f ms, frame %.2f ms, peak memory +%.1f MiB\n",
                dark.buildSeconds * 1e3, light.buildSeconds * 1e3, frame * 1e3, allMiB - bare.peakMiB);
    std::printf("gallery frame / bare frame, time ratio: %.2f\n", frame / bare.frameSeconds);
    std::printf("process peak memory with both galleries / with the bare window, ratio: %.2f\n", allMiB / bare.peakMiB);
    ql::bench::printGoal("gallery frame at 1200 x 960, ms", frame * 1e3, "<= 16.7 (60 frames a second)",
                         frame * 1e3 <= 16.7);
    return 0;
}
