#include "pages/logic/PacksView.h"

#include <set>

namespace ql {

PacksView PacksView::make(const AppModel& model) { return make(model.products()); }

PacksView PacksView::make(const std::vector<Product>& products) {
    PacksView v;
    for (const Product& p : products) {
        std::set<std::string> seen;
        for (const Pack& pack : p.packs) {
            if (pack.state == "Included") continue;
            // Unit separators keep the fields apart whatever they hold.
            const std::string key = p.id + '\x1f' + pack.title + '\x1f' + pack.detail + '\x1f' + pack.state;
            // One product listing the very same pack twice shows it once.
            if (!seen.insert(key).second) continue;
            v.cards.push_back({key, p, pack, "For " + p.name});
        }
    }
    return v;
}

}  // namespace ql
