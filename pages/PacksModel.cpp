/*
 * Fills a keyed list with one row per sound pack card and reports the number of cards in the view
 * map.
 */
#include "pages/PacksModel.h"

#include "pages/logic/PacksView.h"

namespace ql {

// The list identifies rows by "key", so compute has to put that field in each row.
PacksModel::PacksModel(QObject* parent) : BridgedPage(parent), cards_(QStringLiteral("key")) {}

QVariantMap PacksModel::compute(AppModel& model) {
    QList<QVariantMap> rows;
    for (const auto& c : PacksView::make(model).cards) {
        QVariantMap row = productRow(c.product);
        row.insert({{"key", q(c.key)}, {"title", q(c.pack.title)}, {"detail", q(c.pack.detail)}, {"forLine", q(c.forLine)}});
        rows.push_back(row);
    }
    cards_.setRows(rows);
    return {{"count", int(rows.size())}};
}

}  // namespace ql
