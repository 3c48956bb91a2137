/*
 * Presents one Palette to QML as read-only colour properties, along with a few invokable calls
 * that answer with ready style values. Every colour read takes the same path: property, getter,
 * field of the held palette, conversion by qcolor(). Since the properties are CONSTANT and carry
 * no change signal, a view changes its look only when it is handed another Theme object, not when
 * a colour inside this one changes.
 */
#pragma once

#include <QColor>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "design/Palette.h"

namespace ql {

// Bridges the palette's Color to the QColor that QML understands. The colour getters below all go
// through it, so a change to the conversion shows in every token at once.
QColor qcolor(const Color& c);

// One palette for the views: immutable, one instance per palette, handed
// from each presentation root to every component as the property `theme`.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("themes come from Themes")
    Q_PROPERTY(QColor desk READ desk CONSTANT)
    Q_PROPERTY(QColor win READ win CONSTANT)
    Q_PROPERTY(QColor side READ side CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor sunken READ sunken CONSTANT)
    Q_PROPERTY(QColor hover READ hover CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor ink2 READ ink2 CONSTANT)
    Q_PROPERTY(QColor ink3 READ ink3 CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor line2 READ line2 CONSTANT)
    Q_PROPERTY(QColor brass READ brass CONSTANT)
    Q_PROPERTY(QColor brass2 READ brass2 CONSTANT)
    Q_PROPERTY(QColor brassSoft READ brassSoft CONSTANT)
    Q_PROPERTY(QColor brassLine READ brassLine CONSTANT)
    Q_PROPERTY(QColor btn READ btn CONSTANT)
    Q_PROPERTY(QColor btnInk READ btnInk CONSTANT)
    Q_PROPERTY(QColor btn2 READ btn2 CONSTANT)
    Q_PROPERTY(QColor btn2Ink READ btn2Ink CONSTANT)
    Q_PROPERTY(QColor glass READ glass CONSTANT)
    Q_PROPERTY(QColor glass2 READ glass2 CONSTANT)
    Q_PROPERTY(QColor onGlass READ onGlass CONSTANT)
    Q_PROPERTY(QColor onGlass2 READ onGlass2 CONSTANT)
    Q_PROPERTY(QColor ok READ ok CONSTANT)
    Q_PROPERTY(QColor okSoft READ okSoft CONSTANT)
    Q_PROPERTY(QColor warn READ warn CONSTANT)
    Q_PROPERTY(QColor warnSoft READ warnSoft CONSTANT)
    Q_PROPERTY(QColor bad READ bad CONSTANT)
    Q_PROPERTY(QColor badSoft READ badSoft CONSTANT)
    Q_PROPERTY(QColor track READ track CONSTANT)
    Q_PROPERTY(bool dark READ dark CONSTANT)

public:
    // The palette is held by value, so `pal` need not outlive this call.
    explicit Theme(const Palette& pal, QObject* parent = nullptr);

    // The two process-wide instances (never destroyed).
    static Theme* light();
    static Theme* darkP();
    static Theme* forScheme(bool dark);

    // Refers into this object and is valid as long as the Theme lives. C++ style functions that
    // take a Palette, such as ToggleStyle::look(), can be fed from it.
    const Palette& palette() const { return pal_; }

    // Property, getter and palette field share one name for each token. A new token needs all
    // three, as a getter without its Q_PROPERTY cannot be read as a property in QML.
    QColor desk() const { return qcolor(pal_.desk); }
    QColor win() const { return qcolor(pal_.win); }
    QColor side() const { return qcolor(pal_.side); }
    QColor surface() const { return qcolor(pal_.surface); }
    QColor sunken() const { return qcolor(pal_.sunken); }
    QColor hover() const { return qcolor(pal_.hover); }
    QColor ink() const { return qcolor(pal_.ink); }
    QColor ink2() const { return qcolor(pal_.ink2); }
    QColor ink3() const { return qcolor(pal_.ink3); }
    QColor line() const { return qcolor(pal_.line); }
    QColor line2() const { return qcolor(pal_.line2); }
    QColor brass() const { return qcolor(pal_.brass); }
    QColor brass2() const { return qcolor(pal_.brass2); }
    QColor brassSoft() const { return qcolor(pal_.brassSoft); }
    QColor brassLine() const { return qcolor(pal_.brassLine); }
    QColor btn() const { return qcolor(pal_.btn); }
    QColor btnInk() const { return qcolor(pal_.btnInk); }
    QColor btn2() const { return qcolor(pal_.btn2); }
    QColor btn2Ink() const { return qcolor(pal_.btn2Ink); }
    QColor glass() const { return qcolor(pal_.glass); }
    QColor glass2() const { return qcolor(pal_.glass2); }
    QColor onGlass() const { return qcolor(pal_.onGlass); }
    QColor onGlass2() const { return qcolor(pal_.onGlass2); }
    QColor ok() const { return qcolor(pal_.ok); }
    QColor okSoft() const { return qcolor(pal_.okSoft); }
    QColor warn() const { return qcolor(pal_.warn); }
    QColor warnSoft() const { return qcolor(pal_.warnSoft); }
    QColor bad() const { return qcolor(pal_.bad); }
    QColor badSoft() const { return qcolor(pal_.badSoft); }
    QColor track() const { return qcolor(pal_.track); }
    // A flag stored in the palette, not worked out from its colours. Themes reads the same field
    // to choose an instance.
    bool dark() const { return pal_.dark; }

    // A token by name; transparent for an unknown name.
    Q_INVOKABLE QColor color(const QString& token) const;
    // The looks of the shared styles, for the QML components that draw them.
    Q_INVOKABLE QVariantMap button(const QString& kind, bool large) const;
    Q_INVOKABLE qreal buttonOpacity(bool enabled, bool pressed) const;
    // With the default argument QML can call this either as card() or with a radius of its own.
    Q_INVOKABLE QVariantMap card(qreal radius = 12) const;
    Q_INVOKABLE QVariantMap pill(const QString& tone) const;
    // The map is a snapshot for the given states. A QML binding has to pass `on` and `enabled` as
    // arguments to be evaluated again when they change.
    Q_INVOKABLE QVariantMap toggle(bool on, bool enabled) const;

private:
    // Must stay as constructed: a later write would leave existing QML bindings on the old
    // colours, with no signal to refresh them.
    Palette pal_;
};

}  // namespace ql
