/*
 * Turns the palette and the style looks into QColor values and maps with string keys. light and
 * darkP each make their Theme on the first call, keep it in a static and lend it out by pointer.
 * The maps are built afresh from pal_ on each call; their keys are plain strings, so renaming one
 * still compiles while its readers lose the value.
 */
#include "design/Theme.h"

#include <QQmlEngine>

#include "design/ButtonStyle.h"
#include "design/CardStyle.h"
#include "design/PillStyle.h"
#include "design/ToggleStyle.h"

namespace ql {

QColor qcolor(const Color& c) { return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue), float(c.opacity)); }

namespace {

Theme* keep(Theme* t) {
    // An object without a parent can otherwise pass to the QML engine when an invokable returns it
    // and be garbage collected, leaving the static pointer dangling.
    QQmlEngine::setObjectOwnership(t, QQmlEngine::CppOwnership);
    return t;
}

}  // namespace

Theme::Theme(const Palette& pal, QObject* parent) : QObject(parent), pal_(pal) {}

Theme* Theme::light() {
    static Theme* t = keep(new Theme(Palette::light()));
    return t;
}

Theme* Theme::darkP() {
    static Theme* t = keep(new Theme(Palette::darkP()));
    return t;
}

Theme* Theme::forScheme(bool dark) { return dark ? darkP() : light(); }

QColor Theme::color(const QString& token) const {
    const Color* c = pal_.token(token.toStdString());
    // An unknown token gives transparent, so it draws nothing instead of failing.
    return c ? qcolor(*c) : QColor(Qt::transparent);
}

QVariantMap Theme::button(const QString& kind, bool large) const {
    // An unknown kind falls back to primary.
    const ButtonLook l = ButtonStyle::look(pal_, btnKindFromRaw(kind.toStdString()).value_or(BtnKind::primary), large);
    return {{"text", qcolor(l.text)},       {"fill", qcolor(l.fill)},     {"border", qcolor(l.border)},
            {"weight", l.weight},           {"fontSize", l.fontSize},     {"padding", l.padding},
            {"height", l.height},           {"radius", l.radius}};
}

qreal Theme::buttonOpacity(bool enabled, bool pressed) const { return ButtonStyle::opacity(enabled, pressed); }

QVariantMap Theme::card(qreal radius) const {
    const CardLook l = CardStyle::look(pal_, radius);
    return {{"fill", qcolor(l.fill)},         {"border", qcolor(l.border)},   {"radius", l.radius},
            {"shadow", qcolor(l.shadow)},     {"shadowBlur", l.shadowBlur},   {"shadowX", l.shadowX},
            {"shadowY", l.shadowY}};
}

QVariantMap Theme::pill(const QString& tone) const {
    // An unknown tone falls back to brass.
    const PillLook l = PillStyle::look(pal_, PillStyle::toneFromName(tone.toStdString()).value_or(Pill::Tone::brass));
    return {{"text", qcolor(l.text)}, {"fill", qcolor(l.fill)}};
}

QVariantMap Theme::toggle(bool on, bool enabled) const {
    const ToggleLook l = ToggleStyle::look(pal_, on, enabled);
    return {{"track", qcolor(l.track)},
            {"border", qcolor(l.border)},
            {"borderWidth", l.borderWidth},
            {"switchOpacity", l.switchOpacity},
            {"knobX", l.knobX}};
}

}  // namespace ql
