/*
 * Collects the installed products whose presets text is not empty, in the model's order.
 */
#include "pages/logic/PresetsView.h"

namespace ql {

PresetsView PresetsView::make(const AppModel& model) {
    PresetsView v;
    for (const Product& p : model.installedProducts())
        if (!p.presets.empty()) v.products.push_back(p);
    return v;
}

}  // namespace ql
