/*
 * Builds the rows of product cards and carries out what a card's clicks ask for. fill() resolves a
 * list of ids against the model, gets one row per product found and hands them to the list in the
 * order of the ids. With a CardRows cache, a row is rebuilt only when something it shows has
 * changed, and entries the fill did not touch are dropped at its end. Opening and pressing start
 * from the id alone and look the product up again.
 */
#include "pages/CatalogueCards.h"

#include "pages/logic/GridColumns.h"

#include <string_view>
#include <unordered_map>

namespace ql {

namespace {

QString footerName(ProductCardState::Footer f) {
    switch (f) {
    case ProductCardState::Footer::job: return QStringLiteral("job");
    case ProductCardState::Footer::update: return QStringLiteral("update");
    case ProductCardState::Footer::installed: return QStringLiteral("installed");
    // Leaves the switch for the shared return, which also covers a value outside the enum.
    case ProductCardState::Footer::offer: break;
    }
    return QStringLiteral("offer");
}

QVariantMap grid(const GridColumns& g) {
    return {{"count", g.count}, {"cellWidth", g.cellWidth}, {"inset", g.inset}};
}

}  // namespace

// The card's state is worked out on each call; what the cache saves is building the map. It also
// marks the entry as used, which keeps it through the next prune().
QVariantMap CardRows::row(const AppModel& m, const Product& p) {
    ProductCardState s = ProductCardState::of(m, p);
    const std::string& cardArt = p.art.card ? *p.art.card : std::string();
    const std::string& heroArt = p.art.hero ? *p.art.hero : std::string();
    auto [at, added] = entries_.try_emplace(p.id);
    Entry& e = at->second;
    e.used = true;
    // These comparisons must cover everything row() reads. A product field added to the row but
    // not compared here would go on showing its old value until something else changed.
    if (added || e.state != s || e.name != p.name || e.category != p.category || e.cardArt != cardArt ||
        e.heroArt != heroArt) {
        e.row = CatalogueCards::row(p, s);
        // Moved from only now, as the row above is built from s.
        e.state = std::move(s);
        e.name = p.name;
        e.category = p.category;
        e.cardArt = cardArt;
        e.heroArt = heroArt;
    }
    return e.row;
}

// Drops entries not asked for since the last prune, then clears the marks for the next round. With
// a and b cached, a fill of b and c marks those two, so a goes and b and c stay.
void CardRows::prune() {
    std::erase_if(entries_, [](auto& kv) { return !kv.second.used; });
    for (auto& [id, e] : entries_) e.used = false;
}

QVariantMap CatalogueCards::row(const AppModel& m, const Product& p) { return row(p, ProductCardState::of(m, p)); }

// productRow() supplies the id, name, category and art; the card's own keys are added to them. A
// key used in both would take the value given here.
QVariantMap CatalogueCards::row(const Product& p, const ProductCardState& s) {
    QVariantMap out = productRow(p);
    out.insert({{"kind", q(s.kind)},
            {"tagline", q(s.tagline)},
            {"badge", s.badge},
            {"footer", footerName(s.footer)},
            {"text", q(s.text)},
            {"progress", s.progress},
            {"dot", q(s.dot)},
            {"textColor", q(s.textColor)},
            {"button", q(s.button)},
            {"buttonKind", q(s.buttonKind)},
            {"buttonEnabled", s.buttonEnabled},
            {"comingSoon", s.comingSoon}});
    return out;
}

void CatalogueCards::fill(KeyedListModel& list, const AppModel& m, const std::vector<std::string>& ids, CardRows* cache) {
    // One look-up table for the whole list: a big catalogue would otherwise
    // be walked once per card.
    std::unordered_map<std::string_view, const Product*> byId;
    byId.reserve(m.products().size());
    // Keys and pointers refer into the model's product list, so that list must not change during
    // the fill. If two products share an id, the first one wins.
    for (const Product& p : m.products()) byId.emplace(p.id, &p);
    QList<QVariantMap> rows;
    rows.reserve(static_cast<qsizetype>(ids.size()));
    // An id without a product is skipped, so three ids of which one is unknown give two rows.
    for (const std::string& id : ids)
        if (const auto found = byId.find(id); found != byId.end())
            rows.push_back(cache ? cache->row(m, *found->second) : row(m, *found->second));
    // Must follow the whole loop, since an entry counts as unused until its row has been asked
    // for.
    if (cache) cache->prune();
    list.setRows(rows);
}

void CatalogueCards::open(const QString& id) {
    if (AppModel* m = model()) m->open(id.toStdString());
}

void CatalogueCards::press(const QString& id) {
    AppModel* m = model();
    if (!m) return;
    const Product* p = m->product(id.toStdString());
    if (!p) return;
    // The state is taken at the moment of the press, not from the row on screen, so a button that
    // has since been disabled does nothing.
    const ProductCardState s = ProductCardState::of(*m, *p);
    if (s.buttonEnabled) ProductCardState::press(*m, *p, s.action);
}

QVariantMap CatalogueCards::columns(qreal width, qreal least, qreal most, qreal spacing) const {
    return grid(GridColumns::adaptive(width, least, most, spacing));
}

QVariantMap CatalogueCards::fixedColumns(qreal width, int count, qreal spacing) const {
    return grid(GridColumns::flexible(width, count, spacing));
}

}  // namespace ql
