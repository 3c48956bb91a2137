#include "pages/GridWindow.h"

#include <algorithm>

namespace ql {

GridWindow::GridWindow(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void GridWindow::setSource(QObject* source) {
    auto* model = qobject_cast<QAbstractItemModel*>(source);
    if (model == sourceModel()) return;
    if (sourceModel()) disconnect(sourceModel(), nullptr, this, nullptr);
    setSourceModel(model);
    if (model) {
        // After the proxy's own handling, which only looks at the rows that changed.
        for (auto sig : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            connect(model, sig, this, &GridWindow::refilter);
        connect(model, &QAbstractItemModel::rowsMoved, this, &GridWindow::refilter);
        connect(model, &QAbstractItemModel::modelReset, this, &GridWindow::refilter);
    }
    emit sourceChanged();
    emit rangeChanged();
}

int GridWindow::first() const {
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    return std::clamp(from_, 0, rows);
}

void GridWindow::setRange(int from, int to) {
    from = std::max(0, from);
    to = std::max(from, to);
    if (from == from_ && to == to_) return;
    from_ = from;
    to_ = to;
    refilter();
}

void GridWindow::refilter() {
    invalidateRowsFilter();
    emit rangeChanged();
}

bool GridWindow::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return !sourceParent.isValid() && sourceRow >= from_ && sourceRow < to_;
}

}  // namespace ql
