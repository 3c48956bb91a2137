#pragma once

// A walk over the drawn item tree of a window: the controls a person sees
// (texts, symbols, pictures, buttons, fields, pickers), where they lie, and
// what is wrong with them: two that cover each other, a text cut with an
// ellipsis, a control cut by the edge of its area, a pop-up outside the window.

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace ql::test {

struct Control {
    QQuickItem* item = nullptr;
    QRectF rect;       // in the scene
    QString name;      // object name, or the nearest named ancestor's, with the type
    bool inPopup = false;
};

class LayoutWalk {
public:
    // Which pairs the design layers on purpose: true lets `a` and `b` overlap.
    using Layered = std::function<bool(const Control& a, const Control& b)>;
    // Which texts the design lets an ellipsis cut.
    using MayElide = std::function<bool(const Control& text)>;

    explicit LayoutWalk(QQuickWindow* window);

    const std::vector<Control>& controls() const { return controls_; }
    // The open pop-ups' frames, in the scene.
    const std::vector<Control>& popups() const { return popups_; }

    // Every finding as one line; empty when the window is sound.
    QStringList overlaps(const Layered& layered) const;
    QStringList elided(const MayElide& mayElide) const;
    // Controls under `area` that reach past its left or right edge.
    QStringList outside(QQuickItem* area) const;
    QStringList popupsOutsideWindow() const;

    static bool isAtomic(const QQuickItem* item);
    static bool hasAncestor(const QQuickItem* item, const QString& objectName);
    static QString describe(const Control& c);

private:
    void walk(QQuickItem* item, bool inPopup);

    QQuickWindow* window_;
    std::vector<Control> controls_;
    std::vector<Control> popups_;
};

}  // namespace ql::test
