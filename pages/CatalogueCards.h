#pragma once

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "pages/BridgedPage.h"
#include "pages/logic/ProductCardState.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// What a product card and a product grid need: the card's row, its calls,
// and the grid's columns.
class CatalogueCards : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit CatalogueCards(QObject* parent = nullptr) : BridgedPage(parent) {}

    // One card's row for a KeyedListModel, keyed by the product's id.
    static QVariantMap row(const AppModel& m, const Product& p);
    static void fill(KeyedListModel& list, const AppModel& m, const std::vector<std::string>& ids);

    Q_INVOKABLE void open(const QString& id);
    // The footer's button.
    Q_INVOKABLE void press(const QString& id);
    // {count, cellWidth, inset} of the adaptive product grid over `width`.
    Q_INVOKABLE QVariantMap columns(qreal width, qreal least = 230, qreal most = 340, qreal spacing = 22) const;
    Q_INVOKABLE QVariantMap fixedColumns(qreal width, int count, qreal spacing) const;

};

}  // namespace ql
