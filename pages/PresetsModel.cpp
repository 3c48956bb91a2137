/*
 * Lists the products that PresetsView selects, each with its presets text, and opens a product in
 * the model when asked by id.
 */
#include "pages/PresetsModel.h"

#include "pages/logic/PresetsView.h"

namespace ql {

PresetsModel::PresetsModel(QObject* parent) : BridgedPage(parent) {}

QVariantMap PresetsModel::compute(AppModel& model) {
    QList<QVariantMap> rows;
    for (const Product& p : PresetsView::make(model).products) {
        QVariantMap row = productRow(p);
        row.insert("presets", q(p.presets));
        rows.push_back(row);
    }
    products_.setRows(rows);
    // Taken from the same rows as the list, so the two agree.
    return {{"empty", rows.isEmpty()}};
}

void PresetsModel::open(const QString& id) {
    if (auto* m = model()) m->open(id.toStdString());
}

}  // namespace ql
