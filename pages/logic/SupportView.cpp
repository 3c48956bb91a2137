/*
 * Builds the label and value rows of a report from two sources: facts about the application and
 * the machine, passed in as one value, and live state read from the model. The short make gathers
 * the facts and the long one lays out the rows.
 */
#include "pages/logic/SupportView.h"

#include "core/AppInfo.h"
#include "core/Log.h"
#include "model/Machine.h"
#include "pages/logic/ManageText.h"

namespace ql {

SupportView SupportView::make(AppModel& model) {
    return make(model, Facts{AppInfo::version(), bundleIdentifier, Machine::model(), Machine::osVersion(),
                             ManageText::tilde(Log::url())});
}

SupportView SupportView::make(AppModel& model, const Facts& f) {
    SupportView v;
    std::string catalogue = model.catalogueOrigin().label();
    if (model.catalogueNote()) catalogue += " \u00B7 " + *model.catalogueNote();
    // The machine row puts the dot between model and system only when both are known. If one is
    // empty the other stands alone.
    v.rows = {
        {"Center", f.version + " \u00B7 " + f.bundleId},
        {"This Mac", f.machine.empty() ? f.os : f.os.empty() ? f.machine : f.machine + " \u00B7 " + f.os},
        {"Plugins found", pluginsFound(model)},
        {"Server", model.server() + " \u00B7 " + health(model.serverHealth())},
        {"Catalogue", catalogue},
        {"Log", f.log},
    };
    return v;
}

// A product can have several bundles, so they are summed: two products with three bundles and one
// give "4 bundles, 2 products". Unknown bundles are counted apart and mentioned only when there
// are some.
std::string SupportView::pluginsFound(const AppModel& model) {
    size_t bundles = 0;
    for (const auto& [id, product] : model.installed()) bundles += product.bundles.size();
    std::string text = std::to_string(bundles) + " bundles, " + std::to_string(model.installed().size()) + " products";
    if (const size_t unknown = model.unknownBundles().size(); unknown != 0)
        text += ", " + std::to_string(unknown) + " not in the catalogue";
    return text;
}

std::string SupportView::health(const std::optional<bool>& health) {
    // No value means that no answer is known yet, which is different from false.
    if (!health) return "checking";
    return *health ? "reachable" : "not reachable";
}

}  // namespace ql
