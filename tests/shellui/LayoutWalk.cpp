/*
 * Walks a window's item tree once, in the constructor, and records each visible control and pop-up
 * frame with its scene rectangle. The query methods then test those lists and return one line of
 * text per finding. Rectangles and names are a snapshot, so a layout change needs a new
 * LayoutWalk. Item pointers are not owned and are read again by the queries, so the items must
 * outlive the walk.
 */
#include "LayoutWalk.h"

#include <QMetaObject>

namespace ql::test {

namespace {

bool inheritsAny(const QObject* o, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (o->inherits(n)) return true;
    return false;
}

// A QML type of the design layer, by the name its meta-object carries.
bool isQmlType(const QObject* o, std::initializer_list<const char*> names) {
    // Climbing the superclasses also matches a type derived from a named one. The suffix keeps the
    // match exact: "Dot" fits "Dot_QMLTYPE_7" but not "Dotted_QMLTYPE_7".
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass()) {
        const QString cls = QString::fromLatin1(m->className());
        for (const char* n : names)
            if (cls.startsWith(QLatin1String(n) + QLatin1String("_QMLTYPE"))) return true;
    }
    return false;
}

// Opacity multiplies down the tree: an item at 0.1 inside a parent at 0.1 comes to 0.01, which
// walk() treats as not drawn.
double opacityOf(const QQuickItem* item) {
    double o = 1;
    for (; item; item = item->parentItem()) o *= item->opacity();
    return o;
}

bool isPopupItem(const QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

QString nameOf(const QQuickItem* item) {
    QString type = QString::fromLatin1(item->metaObject()->className());
    if (const int cut = type.indexOf(QLatin1String("_QMLTYPE")); cut > 0) type = type.left(cut);
    type.remove(QLatin1String("ql::"));
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->objectName().isEmpty()) return at->objectName() + QLatin1Char('/') + type;
    return type;
}

bool ancestorOf(const QQuickItem* a, const QQuickItem* b) {
    for (const QQuickItem* at = b->parentItem(); at; at = at->parentItem())
        if (at == a) return true;
    return false;
}

// The part of the scene the item's clipping ancestors leave it.
QRectF clipOf(const QQuickItem* item) {
    // Starts practically unbounded and shrinks with each clipping ancestor; once two of them do
    // not meet, it stays empty and intersects nothing.
    QRectF clip(-1e9, -1e9, 2e9, 2e9);
    for (const QQuickItem* at = item->parentItem(); at; at = at->parentItem())
        if (at->clip()) clip &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
    return clip;
}

}  // namespace

LayoutWalk::LayoutWalk(QQuickWindow* window) : window_(window) { walk(window->contentItem(), false); }

bool LayoutWalk::isAtomic(const QQuickItem* item) {
    if (inheritsAny(item, {"QQuickText", "QQuickTextInput", "QQuickTextEdit", "ql::SymbolItem", "ql::ArtImage",
                           "ql::ProductArtCanvas", "QQuickButton", "QQuickComboBox", "QQuickSwitch",
                           "QQuickCheckBox", "QQuickTextField"}))
        return true;
    return isQmlType(item, {"ProgressLine", "Dot", "Pill", "FormatBadge"});
}

// Counts the item itself as a match, unlike ancestorOf(), which starts at the parent.
bool LayoutWalk::hasAncestor(const QQuickItem* item, const QString& objectName) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (at->objectName() == objectName) return true;
    return false;
}

QString LayoutWalk::describe(const Control& c) {
    QString text;
    if (c.item->inherits("QQuickText")) text = QLatin1String(" \"") + c.item->property("text").toString() + QLatin1Char('"');
    // Only the numeric pattern goes through arg(), so a "%1" inside a control's own text stays as
    // it is.
    return c.name + text +
           QStringLiteral(" [%1,%2 %3x%4]").arg(c.rect.x()).arg(c.rect.y()).arg(c.rect.width()).arg(c.rect.height());
}

void LayoutWalk::walk(QQuickItem* item, bool inPopup) {
    // Leaving here drops the whole subtree, since children inherit both invisibility and low
    // opacity.
    if (!item || !item->isVisible() || opacityOf(item) < 0.02) return;
    if (isPopupItem(item)) {
        // The flag is passed by value, so it marks everything below this pop-up but not its
        // siblings.
        inPopup = true;
        popups_.push_back({item, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())), nameOf(item), true});
    }
    if (isAtomic(item)) {
        // The full rectangle is stored even when an ancestor clips part of it, so later checks
        // measure the unclipped extent.
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        const bool empty = item->inherits("QQuickText") && item->property("text").toString().isEmpty();
        // Nothing of it is drawn when its clipping ancestors leave none of it.
        if (!empty && rect.width() > 0.5 && rect.height() > 0.5 && clipOf(item).intersects(rect))
            controls_.push_back({item, rect, nameOf(item), inPopup});
        // Stopping here keeps a button's inner label from being listed as a second control that
        // covers the button.
        return;
    }
    for (QQuickItem* child : item->childItems()) walk(child, inPopup);
}

QStringList LayoutWalk::overlaps(const Layered& layered) const {
    QStringList out;
    for (size_t i = 0; i < controls_.size(); ++i)
        for (size_t j = i + 1; j < controls_.size(); ++j) {
            const Control &a = controls_[i], &b = controls_[j];
            if (a.inPopup != b.inPopup) continue;  // a pop-up lies over the page by design
            const QRectF both = a.rect & b.rect;
            // An overlap must exceed 1 in both directions: rectangles spanning 0..100 and
            // 99.5..150 share only 0.5 and pass.
            if (both.width() <= 1 || both.height() <= 1) continue;
            if (ancestorOf(a.item, b.item) || ancestorOf(b.item, a.item)) continue;
            // Without a callback, no pair is excused.
            if (layered && layered(a, b)) continue;
            out << describe(a) + QLatin1String("  covers  ") + describe(b);
        }
    return out;
}

QStringList LayoutWalk::elided(const MayElide& mayElide) const {
    QStringList out;
    for (const Control& c : controls_) {
        if (!c.item->inherits("QQuickText") || !c.item->property("truncated").toBool()) continue;
        if (mayElide && mayElide(c)) continue;
        out << describe(c);
    }
    return out;
}

QStringList LayoutWalk::outside(QQuickItem* area) const {
    QStringList out;
    const QRectF box = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    for (const Control& c : controls_) {
        if (c.inPopup || !ancestorOf(area, c.item)) continue;
        // Only left and right are compared, so content running below the area is not reported.
        // With a right edge at 300, a control ending at 300.4 passes and one at 300.6 does not.
        if (c.rect.left() < box.left() - 0.5 || c.rect.right() > box.right() + 0.5)
            out << describe(c) + QStringLiteral(" past the edges %1..%2").arg(box.left()).arg(box.right());
    }
    return out;
}

QStringList LayoutWalk::popupsOutsideWindow() const {
    QStringList out;
    // Pop-up frames are in scene coordinates, so the window's box starts at 0,0; here all four
    // sides count.
    const QRectF win(0, 0, window_->width(), window_->height());
    for (const Control& p : popups_)
        if (!win.adjusted(-0.5, -0.5, 0.5, 0.5).contains(p.rect)) out << describe(p);
    return out;
}

}  // namespace ql::test
