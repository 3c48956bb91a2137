/*
 * Looks up the icon, icon colour and fill for a tone name through NoticeLook and returns them as
 * strings for QML.
 */
#include "pages/NoticeTone.h"

#include <QVariantMap>

#include "pages/logic/NoticeLook.h"

namespace ql {

QVariantMap NoticeTone::look(const QString& tone) const {
    const NoticeLook l = NoticeLook::forTone(tone.toStdString());
    return {{"icon", QString::fromStdString(l.icon)},
            {"iconColor", QString::fromStdString(l.iconColor)},
            {"fill", QString::fromStdString(l.fill)}};
}

}  // namespace ql
