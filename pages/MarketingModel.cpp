/*
 * Turns the state of MarketingCardView into a map for QML and passes clicks back to the model
 * through the same view logic. A click sends no desired value; the card logic works it out from
 * the model.
 */
#include "pages/MarketingModel.h"

#include "pages/logic/MarketingCardView.h"

namespace ql {

QVariantMap MarketingModel::compute(AppModel& model) {
    const MarketingCardView v = MarketingCardView::make(model);
    return {{"busy", v.busy},
            {"pill", q(v.pill)},
            {"tone", tone(v.tone)},
            {"checked", v.checked},
            {"enabled", v.enabled},
            {"label", q(v.label)},
            {"pendingNotice", q(v.pendingNotice)},
            {"sinceLine", q(v.sinceLine)},
            {"note", q(v.note)},
            {"notAvailable", v.notAvailable},
            {"error", q(v.error)}};
}

void MarketingModel::click() {
    // Without a model nothing is asked, but the refresh below still runs.
    if (auto* m = model()) MarketingCardView::click(*m);
    // The tick shows the model's value, not the click.
    refreshView();
}

}  // namespace ql
