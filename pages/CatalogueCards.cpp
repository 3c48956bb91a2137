#include "pages/CatalogueCards.h"

#include "pages/logic/GridColumns.h"

namespace ql {

namespace {

QString footerName(ProductCardState::Footer f) {
    switch (f) {
    case ProductCardState::Footer::job: return QStringLiteral("job");
    case ProductCardState::Footer::update: return QStringLiteral("update");
    case ProductCardState::Footer::installed: return QStringLiteral("installed");
    case ProductCardState::Footer::offer: break;
    }
    return QStringLiteral("offer");
}

QVariantMap grid(const GridColumns& g) {
    return {{"count", g.count}, {"cellWidth", g.cellWidth}, {"inset", g.inset}};
}

}  // namespace

QVariantMap CatalogueCards::row(const AppModel& m, const Product& p) {
    const ProductCardState s = ProductCardState::of(m, p);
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

void CatalogueCards::fill(KeyedListModel& list, const AppModel& m, const std::vector<std::string>& ids) {
    QList<QVariantMap> rows;
    rows.reserve(static_cast<qsizetype>(ids.size()));
    for (const std::string& id : ids)
        if (const Product* p = m.product(id)) rows.push_back(row(m, *p));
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
