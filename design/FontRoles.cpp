/*
 * Offers the fonts of F to QML and adds letter tracking, which F and its cache know nothing of.
 */
#include "design/FontRoles.h"

#include "design/F.h"
#include "design/TextSize.h"

namespace ql {

namespace {

// Works on its own copy: setting the spacing detaches it from the cached font, so other users of
// the same key stay untracked.
QFont tracked(QFont f, qreal tracking) {
    if (tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

}  // namespace

QFont FontRoles::ui(qreal size, qreal weight, qreal tracking) const { return tracked(F::ui(size, weight), tracking); }
QFont FontRoles::display(qreal size, qreal weight, qreal tracking) const {
    return tracked(F::display(size, weight), tracking);
}
QFont FontRoles::mono(qreal size, qreal weight, qreal tracking) const {
    return tracked(F::mono(size, weight), tracking);
}
QFont FontRoles::nsFont(const QString& family, qreal size, qreal weight, qreal tracking) const {
    return tracked(F::nsFont(family, size, weight), tracking);
}
int FontRoles::pixelSize(qreal size) const { return TextSize::pixels(size); }

}  // namespace ql
