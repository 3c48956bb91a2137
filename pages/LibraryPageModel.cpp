/*
 * Turns the chosen filter, category and sort into tabs, two card lists and an optional banner. The
 * choice lives in choice_; a setter changes it through choose(), which refreshes the page, and
 * LibraryPageState::of() then derives everything from the model and that choice.
 */
#include "pages/LibraryPageModel.h"

#include "pages/CatalogueCards.h"

namespace ql {

LibraryPageModel::LibraryPageModel(QObject* parent) : BridgedPage(parent) {}

QStringList LibraryPageModel::sorts() const { return strings(LibraryPageState::sorts()); }
QStringList LibraryPageModel::chips() const { return strings(LibraryPageState::categories()); }

// The field is a reference into choice_, so assigning it changes what the next recompute reads. An
// equal value returns early, which spares a full recompute.
void LibraryPageModel::choose(std::string& field, const QString& value) {
    const std::string v = value.toStdString();
    if (field == v) return;
    field = v;
    refreshView();
}

void LibraryPageModel::recompute(AppModel& m) {
    const LibraryPageState s = LibraryPageState::of(m, choice_);
    tabs_.clear();
    for (const auto& t : s.tabs)
        tabs_.push_back(QVariantMap{{"name", q(t.name)}, {"count", qulonglong(t.count)}, {"current", t.current}});
    std::vector<std::string> mine;
    std::vector<std::string> other;
    otherTitle_ = q(choice_.filter == "All" ? "More from the Larkspur family" : "Not installed");
    // The title alone decides which list a grid fills. A list without a grid stays empty and so
    // clears its cards below.
    for (const auto& g : s.grids) (g.title == "On this Mac" ? mine : other) = g.ids;
    // Each list needs its own cache: fill() prunes what it did not use, so with a shared one each
    // fill would throw out the other list's rows.
    CatalogueCards::fill(mine_, m, mine, &mineRows_);
    CatalogueCards::fill(other_, m, other, &otherRows_);
    empty_ = s.empty;
    banner_.clear();
    if (s.banner) {
        const auto& b = *s.banner;
        banner_ = {{"fullId", q(b.fullId)}, {"eyebrow", q(b.eyebrow)}, {"heading", q(b.heading)},
                   {"sentence", q(b.sentence)}, {"button", q(b.button)}, {"price", q(b.price)}};
        if (const Product* full = m.product(b.fullId)) banner_.insert(productRow(*full));
    }
    origin_ = q(s.origin);
    originTip_ = q(s.originTip.value_or(""));
}

void LibraryPageModel::rescan() {
    if (AppModel* m = model()) LibraryPageState::rescan(*m);
}

void LibraryPageModel::openProduct(const QString& id) {
    if (AppModel* m = model()) m->open(id.toStdString());
}

}  // namespace ql
