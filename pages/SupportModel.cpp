/*
 * Lists the report's label and value pairs for QML, and starts the export or sending of
 * diagnostics in the model, doing nothing without one.
 */
#include "pages/SupportModel.h"

#include "pages/logic/SupportView.h"

namespace ql {

QVariantMap SupportModel::compute(AppModel& model) {
    QVariantList rows;
    for (const auto& r : SupportView::make(model).rows)
        rows.push_back(QVariantMap{{"label", q(r.label)}, {"value", q(r.value)}});
    return {{"rows", rows}};
}

void SupportModel::saveReport() {
    if (auto* m = model()) m->exportDiagnostics();
}

void SupportModel::sendReport() {
    if (auto* m = model()) m->sendDiagnostics();
}

}  // namespace ql
