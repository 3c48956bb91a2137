/*
 * Shows the pending removal request as a map of texts and items, and passes the user's answer to
 * RemovalSheetView. compute reads the model afresh each time, so this class keeps no copy of the
 * request.
 */
#include "pages/RemovalModel.h"

#include "pages/logic/RemovalSheetView.h"

namespace ql {

QVariantMap RemovalModel::compute(AppModel& model) {
    const RemovalSheetView v = RemovalSheetView::make(model);
    QVariantList items;
    for (const auto& i : v.items)
        items.push_back(QVariantMap{{"badge", q(i.badge)}, {"path", q(i.path)}, {"why", q(i.why)}});
    QVariantMap art;
    // With no pending request the product stays an empty map.
    if (const auto& r = model.removal()) art = productRow(r->product);
    return {{"requestId", q(v.requestId)},
            {"product", art},
            {"title", q(v.title)},
            {"scopeLine", q(v.scopeLine)},
            {"items", items},
            {"emptyText", q(v.emptyText)},
            {"presetsChoice", v.presetsChoice},
            {"presetsLabel", q(v.presetsLabel)},
            {"presetsNote", q(v.presetsNote)},
            {"noPresets", q(v.noPresets)},
            {"confirm", q(v.confirm)}};
}

void RemovalModel::cancel() {
    if (auto* m = model()) RemovalSheetView::cancel(*m);
}

void RemovalModel::confirm(const QString& requestId, bool presets) {
    // The id comes from the sheet, not from the model's current request, so the callee is told
    // which request the user was looking at.
    if (auto* m = model()) RemovalSheetView::confirmRemove(*m, requestId.toStdString(), presets);
}

}  // namespace ql
