/*
 * Takes pictures of views and lays picture files out on one labelled sheet. render() borrows a
 * view, shows it in a window of its own far off the screen and grabs that window; if this gives
 * nothing usable, it grabs the item itself instead. It runs event loops while it waits, so other
 * events are handled during the call. contactSheet() reads its pictures back from disk, and both
 * save through writePng().
 */
#include "design/Shots.h"

#include <set>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QTimer>

#include "core/AppInfo.h"
#include "design/Theme.h"

namespace ql::Shots {

namespace {

constexpr int columns = 4;
constexpr int tileW = 480, tileH = 300, margin = 24, titleBand = 50, labelBand = 26;

// A view may have either property, both or neither; one it lacks is skipped, since setProperty()
// would add a dynamic one.
void applyScheme(QQuickItem* view, bool dark) {
    if (view->property("darkScheme").isValid()) view->setProperty("darkScheme", dark);
    if (view->property("theme").isValid())
        view->setProperty("theme", QVariant::fromValue(static_cast<QObject*>(Theme::forScheme(dark))));
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool writePng(const QImage& img, const std::filesystem::path& to) {
    if (img.isNull()) return false;
    std::filesystem::path tmp = to;
    // The process id keeps two processes writing the same target apart. save() is told "PNG"
    // because this suffix names no format.
    tmp += ".part-" + std::to_string(QCoreApplication::applicationPid());
    if (!img.save(QString::fromStdString(tmp.string()), "PNG")) return false;
    std::error_code ec;
    std::filesystem::rename(tmp, to, ec);
    if (ec) std::filesystem::remove(tmp, ec);
    return !ec;
}

// grabToImage() answers later, by signal, so a local loop waits for it, for about five seconds at
// most. No answer gives a null image, which writePng() turns down.
QImage rendererCapture(QQuickItem* view, QSize size) {
    QSharedPointer<QQuickItemGrabResult> grab = view->grabToImage(size * 2);
    if (!grab) return {};
    QEventLoop loop;
    bool ready = false;
    QObject::connect(grab.data(), &QQuickItemGrabResult::ready, &loop, [&] {
        ready = true;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    if (!ready) loop.exec();
    return ready ? grab->image() : QImage();
}

}  // namespace

void runLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::string render(QQuickItem* view, QSize size, bool dark, bool titled, const std::filesystem::path& to) {
    if (!view || size.isEmpty()) return "failed";
    // Running the event loop may destroy the view; guard then turns null.
    QPointer<QQuickItem> guard(view);
    QQuickItem* oldParent = view->parentItem();
    const QSizeF oldSize = view->size();

    applyScheme(view, dark);
    auto window = std::make_unique<QQuickWindow>();
    window->setFlags(titled ? Qt::Window : Qt::Window | Qt::FramelessWindowHint);
    window->setGeometry(-30000, -30000, size.width(), size.height());
    view->setParentItem(window->contentItem());
    view->setPosition({0, 0});
    view->setSize(size);
    window->show();
    // Half a second of events lets the window appear and the scene be drawn before the grab.
    runLoop(500);
    view->polish();

    std::string how = "failed";
    const QImage captured = window->grabWindow();
    if (!captured.isNull() && !blank(captured) && writePng(captured, to)) {
        how = "window";
    } else if (guard) {
        const QImage image = rendererCapture(view, size);
        if (writePng(image, to)) how = "renderer";
    }
    if (guard) {
        // Back to its old parent and size before the window and its contentItem are gone.
        view->setParentItem(oldParent);
        view->setSize(oldSize);
    }
    window->close();
    return how;
}

// Samples up to 96 scattered points and calls the picture blank when they show fewer than three
// colours, so a flat ground with one other colour still counts as blank. Alpha is ignored. A null
// image has no valid point and is blank as well.
bool blank(const QImage& bitmap) {
    const int w = std::max(1, bitmap.width()), h = std::max(1, bitmap.height());
    std::set<int> keys;
    for (int i = 0; i < 96; ++i) {
        const int x = (37 * i) % w, y = (53 * i) % h;
        if (!bitmap.valid(x, y)) continue;
        const QColor c = bitmap.pixelColor(x, y).toRgb();
        keys.insert(int(c.redF() * 255) * 65536 + int(c.greenF() * 255) * 256 + int(c.blueF() * 255));
    }
    return keys.size() < 3;
}

// Five shots need (5 + 3) / 4 = 2 rows: 4 * 480 + 5 * 24 = 2040 wide and 2 * 350 + 24 + 50 = 774
// high. With no shots the height is 74, the margin and title band alone.
QSize contactSheetSize(size_t shots) {
    const int rows = int((shots + columns - 1) / columns);
    return {columns * tileW + (columns + 1) * margin, rows * (tileH + labelBand + margin) + margin + titleBand};
}

void contactSheet(const std::vector<std::pair<std::string, std::filesystem::path>>& shots,
                  const std::filesystem::path& to) {
    QImage sheet(contactSheetSize(shots.size()), QImage::Format_ARGB32_Premultiplied);
    if (sheet.isNull()) return;
    sheet.fill(QColor::fromRgbF(0.05f, 0.05f, 0.045f));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    QFont title = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    title.setPixelSize(18);
    title.setWeight(QFont::DemiBold);
    p.setFont(title);
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.93f));
    // A fixed locale, so the date reads the same whatever the system's language.
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = QDateTime::currentDateTime();
    const QString when = en.toString(now.date(), QStringLiteral("MMM d, yyyy")) + QStringLiteral(" at ") +
                         en.toString(now.time(), QStringLiteral("h:mm AP"));
    const QString text = QStringLiteral("Quellon Center ") + QString::fromStdString(AppInfo::version()) +
                         QStringLiteral(" \u00B7 phase 2 \u00B7 ") + when;
    p.drawText(QRectF(margin, 16, sheet.width() - 2 * margin, titleBand - 16), Qt::AlignLeft | Qt::AlignTop, text);

    QFont label = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    label.setPixelSize(12);
    label.setWeight(QFont::Normal);
    for (size_t i = 0; i < shots.size(); ++i) {
        const int col = int(i % columns), row = int(i / columns);
        const QPointF tile(margin + col * (tileW + margin), margin + titleBand + row * (tileH + labelBand + margin));
        const QImage img(QString::fromStdString(shots[i].second.string()));
        // A picture that cannot be read leaves its tile empty but keeps its label.
        if (!img.isNull() && img.width() > 0 && img.height() > 0) {
            // The smaller scale fits the whole picture: 960 by 960 gets 0.3125, becomes 300 by 300
            // and sits 90 in from the left and right.
            const double scale = std::min(double(tileW) / img.width(), double(tileH) / img.height());
            const QSizeF s(img.width() * scale, img.height() * scale);
            p.drawImage(QRectF(tile + QPointF((tileW - s.width()) / 2, (tileH - s.height()) / 2), s), img);
        }
        p.setFont(label);
        p.setPen(QColor::fromRgbF(1, 1, 1, 0.75f));
        p.drawText(QRectF(tile.x(), tile.y() + tileH + 6, tileW, labelBand - 6), Qt::AlignLeft | Qt::AlignTop,
                   QString::fromStdString(shots[i].first));
    }
    p.end();
    writePng(sheet, to);
}

}  // namespace ql::Shots
