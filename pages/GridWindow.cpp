#include "pages/GridWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QTimer>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ql {

namespace {

// Cards let go of while a grid scrolls or changes leave garbage on the
// script heap and freed blocks (their pictures above all) that the C library
// keeps scattered through its heap; once the grids have rested a second,
// both go back, so memory stays flat however far the user scrolls.
void giveBackOnceAtRest(QObject* from) {
    static QPointer<QQmlEngine> engine;
    static QPointer<QTimer> timer;
    if (QQmlEngine* e = qmlEngine(from)) engine = e;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(1000);
        QObject::connect(timer, &QTimer::timeout, [] {
            if (engine) engine->collectGarbage();
#ifdef __GLIBC__
            ::malloc_trim(0);
#endif
        });
    }
    timer->start();
}

}  // namespace

GridWindow::GridWindow(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

GridWindow::~GridWindow() { giveBackOnceAtRest(this); }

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
    giveBackOnceAtRest(this);
}

bool GridWindow::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return !sourceParent.isValid() && sourceRow >= from_ && sourceRow < to_;
}

}  // namespace ql
