// The library page in the main window off-screen at 1400 x 880, once with a
// catalogue of --products=N products (default 5000: the shipped products
// over and over, each copy with an id and name of its own) and once with the
// shipped catalogue, against the same grid of plain Rectangles (the same
// count, cell size, columns and spacing, read from the library's own grids)
// loaded into the same window's page area, so both scroll in the same
// scroller:
//  - the time to build the page: from routing to it (for the Rectangles,
//    from setting the page area's Loader) to the first frame that shows it;
//  - the frame times while the page area scrolls from the top to the
//    bottom, --step px a frame (default 48): from each step of contentY to
//    the frameSwapped of the frame that shows it (median and worst);
//  - resident memory after the page was built and after each of --passes
//    passes (default 5) to the bottom and back, one page area's height a
//    frame, once the window is at rest (1.5 s without a scroll).
// Each side runs in a process of its own, in turn (one unmeasured pair
// first); the goals are judged on the median of the library's runs, and
// every pair also gives the ratio of the library's figure over the grid's.
//
//   LibraryBench [--products=5000] [--pairs=2] [--passes=5] [--step=48] [--warm=0] [--dir=PATH]

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "WindowChild.h"
#include "core/AppResources.h"
#include "shell/app/Chrome.h"

namespace {

using namespace ql::bench;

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

bool isGrid(QQuickItem* item) {
    const QMetaObject* meta = item->metaObject();
    return meta->indexOfProperty("perRow") >= 0 && meta->indexOfProperty("cards") >= 0 &&
           meta->indexOfProperty("cellHeight") >= 0;
}

void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& take, std::vector<QQuickItem*>& out) {
    if (take(item)) out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, take, out);
}

// The library's grids: every product has a place in one, built or not.
GridShape shapeOf(QQuickItem* page) {
    std::vector<QQuickItem*> grids;
    collect(page, isGrid, grids);
    GridShape s;
    for (QQuickItem* g : grids) {
        auto* cards = g->property("cards").value<QObject*>();
        const int count = cards ? cards->property("count").toInt() : 0;
        if (count == 0) continue;
        const QVariantMap layout = g->property("layout").toMap();
        s.cards += count;
        s.columns = g->property("perRow").toInt();
        s.cellWidth = layout.value("cellWidth").toDouble();
        s.inset = layout.value("inset").toDouble();
        s.cellHeight = g->property("cellHeight").toDouble();
        const QVariant spacing = g->property("columnSpacing");
        s.columnSpacing = spacing.isValid() ? spacing.toDouble() : 22;
        s.rowSpacing = g->property("rowSpacing").toDouble();
    }
    if (s.cards == 0) failChild("the library page shows no product grid");
    return s;
}

// The cards that exist now, shown or not.
int builtCards(QQuickItem* page) {
    std::vector<QQuickItem*> cards;
    collect(page, [](QQuickItem* i) {
        return i->objectName().startsWith(QLatin1String("card.")) && i->property("card").isValid();
    }, cards);
    return static_cast<int>(cards.size());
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

// The shipped catalogue with `count` products: the shipped ones in turn,
// each round's copies with ids, names and bundles of their own.
void writeCatalogue(const std::filesystem::path& path, int count) {
    const auto shipped = ql::AppResources::find("catalogue.json");
    QFile in(shipped ? QString::fromStdString(shipped->string()) : QString());
    if (!shipped || !in.open(QIODevice::ReadOnly)) throw std::runtime_error("the shipped catalogue is missing");
    QJsonObject doc = QJsonDocument::fromJson(in.readAll()).object();
    const QJsonArray products = doc.value("products").toArray();
    if (products.isEmpty()) throw std::runtime_error("the shipped catalogue has no products");
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        QJsonObject p = products.at(i % products.size()).toObject();
        if (const int round = i / static_cast<int>(products.size()); round > 0) {
            const QString n = QString::number(round);
            for (const char* key : {"id", "bundleId", "licenceProduct"}) p[key] = p[key].toString() + "-" + n;
            for (const char* key : {"name", "bundleName"}) p[key] = p[key].toString() + " " + n;
        }
        out.append(p);
    }
    doc["products"] = out;
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(doc).toJson(QJsonDocument::Compact)) < 0)
        throw std::runtime_error("cannot write " + path.string());
}

// The window has drawn its last frame and the user has paused, as before
// reading a figure off the screen: 1.5 s without a scroll.
void atRest(const FrameWatch& frames) {
    frames.settle();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

double residentMiB() { return static_cast<double>(statusKiB(procStatus(), "VmRSS")) / 1024.0; }

// Builds the page in the started window's page area, then scrolls through it.
[[noreturn]] void pageChild(int& argc, char** argv, bool library) {
    const double stepPx = std::stod(argument(argc, argv, "step"));
    const int passes = std::stoi(argument(argc, argv, "passes"));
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
    atRest(frames);
    const double builtMiB = residentMiB();

    auto* page = loader->property("item").value<QQuickItem*>();
    const std::string shape = library ? " " + shapeOf(page).report() : "";
    const double end = scroller->property("contentHeight").toDouble() - scroller->height();
    if (end < stepPx) failChild("the page is too short to scroll");
    // One frame for contentY = y; its time from the step to the swap. The
    // step comes as an event, as a wheel's does: what a view lets go of
    // while an event is handled is deleted when the loop is back.
    const auto scrollTo = [&](double y) {
        const int seen = frames.count();
        int64_t stepNs = 0;
        QMetaObject::invokeMethod(scroller, [&, y] {
            stepNs = monotonicNs();
            scroller->setProperty("contentY", y);
        }, Qt::QueuedConnection);
        if (!frames.waitPast(seen, 10000) || !stepNs) failChild("no frame after a scroll step");
        return static_cast<double>(frames.swappedNs(seen) - stepNs) / 1e6;
    };
    std::vector<double> frameMs;
    int built = 0;
    for (double y = 0; y < end;) {
        y = std::min(end, y + stepPx);
        frameMs.push_back(scrollTo(y));
        if (library && frameMs.size() % 16 == 0) built = std::max(built, builtCards(page));
    }
    if (library) built = std::max(built, builtCards(page));
    scrollTo(0);
    frames.settle();

    std::string memory = " built-mib=" + std::to_string(builtMiB);
    const double bigStep = scroller->height();
    for (int pass = 1; pass <= passes; ++pass) {
        for (double y = 0; y < end;) scrollTo(y = std::min(end, y + bigStep));
        for (double y = end; y > 0;) scrollTo(y = std::max(0.0, y - bigStep));
        atRest(frames);
        memory += " pass" + std::to_string(pass) + "-mib=" + std::to_string(residentMiB());
    }
    const Spread s = spread(frameMs);
    // How far the slow frames reach: the 99th percentile and how many passed 16 and 33 ms.
    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
    const auto over = [&](double ms) { return std::count_if(frameMs.begin(), frameMs.end(), [&](double f) { return f > ms; }); };
    finishChild("build-ms=" + std::to_string(buildMs) + " frames=" + std::to_string(frameMs.size()) +
                " frame-median-ms=" + std::to_string(s.median) + " frame-worst-ms=" + std::to_string(s.max) +
                " frame-p99-ms=" + std::to_string(p99) + " frames-over-16=" + std::to_string(over(16)) +
                " frames-over-33=" + std::to_string(over(33)) +
                " built-cards=" + std::to_string(built) + memory +
                " products=" + std::to_string(run.model->products().size()) + shape);
}

struct PageRun {
    std::string report;
    double buildMs = 0, medianMs = 0, worstMs = 0, builtMiB = 0;
    std::vector<double> passMiB;
    int frames = 0;
};

struct Setup {
    std::string catalogue;  // empty: the shipped one
    std::string step, passes;
    bool warm = true;  // one unmeasured pair first
};

bool measure(const Setup& setup, bool library, const GridShape& shape, PageRun& out) {
    std::vector<std::string> args{"--step=" + setup.step, "--passes=" + setup.passes};
    if (!library) args.push_back("--grid=" + shape.report());
    if (setup.catalogue.empty())
        ::unsetenv("QL_CENTER_CATALOGUE");
    else
        ::setenv("QL_CENTER_CATALOGUE", setup.catalogue.c_str(), 1);
    out.report = runChild(library ? "library" : "grid", args);
    out.buildMs = reported(out.report, "build-ms");
    out.medianMs = reported(out.report, "frame-median-ms");
    out.worstMs = reported(out.report, "frame-worst-ms");
    out.builtMiB = reported(out.report, "built-mib");
    out.frames = static_cast<int>(reported(out.report, "frames"));
    out.passMiB.clear();
    for (int pass = 1; pass <= std::stoi(setup.passes); ++pass)
        out.passMiB.push_back(reported(out.report, "pass" + std::to_string(pass) + "-mib"));
    return !out.report.empty() && out.buildMs > 0 && out.medianMs > 0 && out.worstMs > 0;
}

// The library's values with their goal, judged on the median; then the
// grid's and the ratio of each pair.
void printFigure(const std::string& what, const PairedValues& v, double goal, const char* unit) {
    const Spread s = spread(v.ours);
    const bool met = !v.ours.empty() && s.median <= goal;
    std::printf("%-58s min %.3f  median %.3f  max %.3f %s   goal <= %.0f %s   %s   (%zu runs, load %s)\n",
                ("library: " + what).c_str(), s.min, s.median, s.max, unit, goal, unit, met ? "met" : "NOT MET",
                v.ours.size(), loadAverage().c_str());
    printSpread("grid of Rectangles: " + what, v.baseline, unit);
    printSpread(what + ", library / grid of Rectangles", v.ratio, "", "pairs");
}

struct Runs {
    PairedValues build, median, worst, built, lastPass;
    std::vector<double> growth;  // last pass over the first, per library run
    PageRun lib, grid;
};

bool runPairs(const Setup& setup, int pairs, Runs& r) {
    if (setup.warm && (!measure(setup, true, {}, r.lib) || !measure(setup, false, GridShape::from(r.lib.report), r.grid)))
        return false;
    for (int i = 0; i < pairs; ++i) {
        if (!measure(setup, true, {}, r.lib) || !measure(setup, false, GridShape::from(r.lib.report), r.grid))
            return false;
        r.build.add(r.lib.buildMs, r.grid.buildMs);
        r.median.add(r.lib.medianMs, r.grid.medianMs);
        r.worst.add(r.lib.worstMs, r.grid.worstMs);
        r.built.add(r.lib.builtMiB, r.grid.builtMiB);
        r.lastPass.add(r.lib.passMiB.back(), r.grid.passMiB.back());
        r.growth.push_back(r.lib.passMiB.back() / r.lib.passMiB.front());
    }
    const GridShape shape = GridShape::from(r.lib.report);
    std::printf("\nLibrary page of %d products (%d cards, %d columns of %.0f x %.0f, at most %d cards built at once),\n"
                "off-screen at 1400 x 880; scrolled %s px a frame: %d frames for the library, %d for the grid of Rectangles\n",
                static_cast<int>(reported(r.lib.report, "products")), shape.cards, shape.columns, shape.cellWidth,
                shape.cellHeight, static_cast<int>(reported(r.lib.report, "built-cards")), setup.step.c_str(),
                r.lib.frames, r.grid.frames);
    std::printf("frames of the last library run: 99th percentile %.1f ms, %d over 16 ms, %d over 33 ms\n",
                reported(r.lib.report, "frame-p99-ms"), static_cast<int>(reported(r.lib.report, "frames-over-16")),
                static_cast<int>(reported(r.lib.report, "frames-over-33")));
    std::printf("resident MiB of the last library run: built %.1f, after each pass", r.lib.builtMiB);
    for (double v : r.lib.passMiB) std::printf(" %.1f", v);
    std::printf("\n");
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::string mode = argument(argc, argv, "child"); !mode.empty()) {
        limitChild(900);
        if (mode == "library" || mode == "grid") pageChild(argc, argv, mode == "library");
        failChild("unknown child mode " + mode);
    }

    const int pairs = takePairs(argc, argv, 2);
    const std::string productsArg = argument(argc, argv, "products");
    const int products = productsArg.empty() ? 5000 : std::max(1, std::stoi(productsArg));
    std::string step = argument(argc, argv, "step"), passes = argument(argc, argv, "passes");
    if (step.empty()) step = "48";
    if (passes.empty()) passes = "5";
    const bool warm = argument(argc, argv, "warm") != "0";
    if (std::stoi(passes) < 1) passes = "1";
    const Options options = takeOptions(argc, argv);
    prepareChildHome(options.dir / "library-bench-home");
    const auto catalogue = std::filesystem::absolute(options.dir / ("library-bench-catalogue-" + std::to_string(products) + ".json"));
    writeCatalogue(catalogue, products);

    Runs big;
    if (!runPairs({catalogue.string(), step, passes, warm}, pairs, big)) return 1;
    printFigure("page build to first frame", big.build, 150, "ms");
    printFigure("scroll frame median", big.median, 8, "ms");
    printFigure("scroll frame worst", big.worst, 33, "ms");
    printSpread("library: resident memory once built", big.built.ours, "MiB");
    printFigure("resident memory after the last pass", big.lastPass, 300, "MiB");
    printRatio("library: resident memory, last pass / first pass", big.growth, 1.05, true);

    Runs shipped;
    if (!runPairs({{}, step, "1", warm}, pairs, shipped)) return 1;
    printFigure("shipped catalogue: scroll frame worst", shipped.worst, 16, "ms");
    printSpread("library: shipped catalogue: scroll frame median", shipped.median.ours, "ms");
    printSpread("library: shipped catalogue: page build to first frame", shipped.build.ours, "ms");
    return 0;
}
