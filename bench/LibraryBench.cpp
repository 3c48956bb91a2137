// The library page with every shipped product, in the main window off-screen
// at 1400 x 880, against the same grid of plain Rectangles (the same count,
// cell size, columns and spacing, read from the library's own grid) loaded
// into the same window's page area, so both scroll in the same scroller:
//  - the time to build the page: from routing to it (for the Rectangles,
//    from setting the page area's Loader) to the first frame that shows it;
//  - the frame times while the page area scrolls through the whole page,
//    48 px a frame from the top to the bottom: from each step of contentY
//    to the frameSwapped of the frame that shows it (median and worst).
// Each side runs in a process of its own, in turn (one unmeasured pair
// first); every pair gives one ratio of the library's over the grid's.
//
//   LibraryBench [--pairs=5] [--dir=PATH]

#include <QFile>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "WindowChild.h"
#include "shell/app/Chrome.h"

namespace {

using namespace ql::bench;

constexpr double kStepPx = 48;

// The grid's shape as the library lays it out.
struct GridShape {
    int cards = 0, columns = 0;
    double cellWidth = 0, cellHeight = 0, inset = 0, columnSpacing = 0, rowSpacing = 0;

    std::string report() const {
        return "cards=" + std::to_string(cards) + " columns=" + std::to_string(columns) +
               " cell-width=" + std::to_string(cellWidth) + " cell-height=" + std::to_string(cellHeight) +
               " inset=" + std::to_string(inset) + " column-spacing=" + std::to_string(columnSpacing) +
               " row-spacing=" + std::to_string(rowSpacing);
    }
    static GridShape from(const std::string& r) {
        return {static_cast<int>(reported(r, "cards")), static_cast<int>(reported(r, "columns")), reported(r, "cell-width"),
                reported(r, "cell-height"), reported(r, "inset"), reported(r, "column-spacing"), reported(r, "row-spacing")};
    }
};

// Every product has a slot in its grid, built or not (cards far from the
// view are built only when they come near it).
void collectSlots(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (item->objectName() == QLatin1String("grid.slot")) {
        out.push_back(item->parentItem());
        return;
    }
    for (QQuickItem* child : item->childItems()) collectSlots(child, out);
}

// The library's card cells and the grid they sit in.
GridShape shapeOf(QQuickItem* page) {
    std::vector<QQuickItem*> cells;
    collectSlots(page, cells);
    if (cells.empty()) failChild("the library page shows no product grid");
    QQuickItem* first = cells.front();
    QQuickItem* grid = first->parentItem();
    GridShape s;
    s.cards = static_cast<int>(cells.size());
    s.columns = grid->property("perRow").toInt();
    s.cellWidth = first->width();
    s.cellHeight = first->height();
    s.inset = first->x();
    s.columnSpacing = cells.size() > 1 && cells[1]->y() == first->y() ? cells[1]->x() - first->x() - first->width() : 0;
    s.rowSpacing = grid->property("rowSpacing").toDouble();
    return s;
}

QByteArray plainGridPage(const GridShape& s) {
    return QStringLiteral(R"(import QtQuick
Item {
    property var bridge
    property var theme
    implicitHeight: grid.height
    Grid {
        id: grid
        x: %1
        columns: %2
        columnSpacing: %3
        rowSpacing: %4
        Repeater {
            model: %5
            Rectangle { width: %6; height: %7; color: "#24231f" }
        }
    }
}
)")
        .arg(s.inset)
        .arg(s.columns)
        .arg(s.columnSpacing)
        .arg(s.rowSpacing)
        .arg(s.cards)
        .arg(s.cellWidth)
        .arg(s.cellHeight)
        .toUtf8();
}

// Builds the page in the started window's page area, then scrolls through it.
[[noreturn]] void pageChild(int& argc, char** argv, bool library) {
    MainWindowRun run = startMainWindow(argc, argv);
    FrameWatch& frames = *run.frames;
    if (!frames.waitPast(0, 60000)) failChild("no first frame within a minute");
    frames.settle();

    QQuickItem* rootView = run.window->contentItem()->childItems().value(0);
    auto* chrome = rootView ? rootView->property("chrome").value<ql::Chrome*>() : nullptr;
    auto* loader = run.window->findChild<QQuickItem*>(QStringLiteral("root.page"));
    auto* scroller = rootView ? rootView->property("scroller").value<QQuickItem*>() : nullptr;
    if (!chrome || !loader || !scroller) failChild("the window has no chrome, page area or scroller");

    QString expected;
    std::function<void()> open;
    if (library) {
        expected = QStringLiteral("LibraryPage.qml");
        open = [&] { chrome->go(QStringLiteral("library")); };
    } else {
        const QString path = qEnvironmentVariable("HOME") + QStringLiteral("/PlainGridPage.qml");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(plainGridPage(GridShape::from(argument(argc, argv, "grid")))) < 0)
            failChild("cannot write the grid page");
        file.close();
        expected = QStringLiteral("PlainGridPage.qml");
        open = [&, url = QUrl::fromLocalFile(path)] {
            scroller->setProperty("contentY", 0);
            loader->setProperty("source", url);
        };
    }

    // The first frame drawn once the Loader holds the new page.
    int64_t builtNs = 0;
    frames.onFrame = [&] {
        if (!builtNs && loader->property("source").toUrl().fileName() == expected &&
            loader->property("item").value<QObject*>())
            builtNs = frames.lastNs();
    };
    const int64_t openNs = monotonicNs();
    open();
    if (!FrameWatch::waitUntil([&] { return builtNs != 0; })) failChild("the page was not drawn");
    frames.onFrame = nullptr;
    const double buildMs = static_cast<double>(builtNs - openNs) / 1e6;
    frames.settle();

    auto* page = loader->property("item").value<QQuickItem*>();
    const std::string shape = library ? " " + shapeOf(page).report() : "";
    const double end = scroller->property("contentHeight").toDouble() - scroller->height();
    if (end < kStepPx) failChild("the page is too short to scroll");
    std::vector<double> frameMs;
    for (double y = 0; y < end;) {
        y = std::min(end, y + kStepPx);
        const int seen = frames.count();
        const int64_t stepNs = monotonicNs();
        scroller->setProperty("contentY", y);
        if (!frames.waitPast(seen, 10000)) failChild("no frame after a scroll step");
        frameMs.push_back(static_cast<double>(frames.swappedNs(seen) - stepNs) / 1e6);
    }
    const Spread s = spread(frameMs);
    finishChild("build-ms=" + std::to_string(buildMs) + " frames=" + std::to_string(frameMs.size()) +
                " frame-median-ms=" + std::to_string(s.median) + " frame-worst-ms=" + std::to_string(s.max) +
                " products=" + std::to_string(run.model->products().size()) + shape);
}

struct PageRun {
    std::string report;
    double buildMs = 0, medianMs = 0, worstMs = 0;
    int frames = 0;
};

bool measure(bool library, const GridShape& shape, PageRun& out) {
    std::vector<std::string> args;
    if (!library) args.push_back("--grid=" + shape.report());
    out.report = runChild(library ? "library" : "grid", args);
    out.buildMs = reported(out.report, "build-ms");
    out.medianMs = reported(out.report, "frame-median-ms");
    out.worstMs = reported(out.report, "frame-worst-ms");
    out.frames = static_cast<int>(reported(out.report, "frames"));
    return !out.report.empty() && out.buildMs > 0 && out.medianMs > 0 && out.worstMs > 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string mode = argument(argc, argv, "child"); !mode.empty()) {
        limitChild(300);
        if (mode == "library" || mode == "grid") pageChild(argc, argv, mode == "library");
        failChild("unknown child mode " + mode);
    }

    const int pairs = takePairs(argc, argv, 5);
    const Options options = takeOptions(argc, argv);
    prepareChildHome(options.dir / "library-bench-home");

    PageRun lib, grid;
    if (!measure(true, {}, lib)) return 1;
    GridShape shape = GridShape::from(lib.report);
    if (!measure(false, shape, grid)) return 1;
    PairedValues build, median, worst;
    for (int i = 0; i < pairs; ++i) {
        if (!measure(true, {}, lib)) return 1;
        shape = GridShape::from(lib.report);
        if (!measure(false, shape, grid)) return 1;
        build.add(lib.buildMs, grid.buildMs);
        median.add(lib.medianMs, grid.medianMs);
        worst.add(lib.worstMs, grid.worstMs);
    }

    std::printf("Library page of %d products (%d cards, %d columns of %.0f x %.0f), off-screen at 1400 x 880;\n"
                "scrolled %.0f px a frame: %d frames for the library, %d for the grid of Rectangles\n",
                static_cast<int>(reported(lib.report, "products")), shape.cards, shape.columns, shape.cellWidth,
                shape.cellHeight, kStepPx, lib.frames, grid.frames);
    build.print("page build to first frame", "library", "grid of Rectangles", "ms");
    median.print("scroll frame median", "library", "grid of Rectangles", "ms");
    worst.print("scroll frame worst", "library", "grid of Rectangles", "ms");
    return 0;
}
