#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "pages/GridWindow.h"
#include "bridge/KeyedListModel.h"

using ql::GridWindow;
using ql::KeyedListModel;

namespace {

QList<QVariantMap> rows(const QStringList& ids) {
    QList<QVariantMap> out;
    for (const QString& id : ids) out.push_back({{"id", id}});
    return out;
}

QStringList shown(const GridWindow& w) {
    QStringList out;
    for (int i = 0; i < w.rowCount(); ++i) out << w.data(w.index(i, 0), KeyedListModel::KeyRole).toString();
    return out;
}

}  // namespace

// The window holds the source rows [from, to) through every change of the
// range and of the source, and moves row by row, never by a reset.
TEST(GridWindow, HoldsItsRangeOfTheSource) {
    KeyedListModel list;
    list.setRows(rows({"a", "b", "c", "d", "e", "f"}));
    GridWindow w;
    QAbstractItemModelTester tester(&w, QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.setSource(&list);
    EXPECT_EQ(shown(w), QStringList{});
    w.setRange(2, 4);
    EXPECT_EQ(shown(w), (QStringList{"c", "d"}));
    EXPECT_EQ(w.first(), 2);

    QSignalSpy reset(&w, &QAbstractItemModel::modelReset);
    QSignalSpy removed(&w, &QAbstractItemModel::rowsRemoved);
    // Scrolling on by one row: the first row goes, the next comes, "d" stays.
    w.setRange(3, 5);
    EXPECT_EQ(shown(w), (QStringList{"d", "e"}));
    EXPECT_EQ(removed.count(), 1);

    const struct {
        QStringList source;
        QStringList expected;
    } cases[] = {
        {{"x", "a", "b", "c", "d", "e", "f"}, {"c", "d"}},  // a row before the window pushes it on
        {{"b", "c", "d", "e", "f"}, {"e", "f"}},            // rows before it gone
        {{"f", "e", "d", "c", "b"}, {"c", "b"}},            // moves
        {{"f", "e"}, {}},                                     // the source shorter than the window
        {{"f", "e", "d", "c", "b", "a"}, {"c", "b"}},       // and long again
    };
    for (const auto& c : cases) {
        list.setRows(rows(c.source));
        EXPECT_EQ(shown(w), c.expected) << c.source.join(",").toStdString();
    }
    w.setRange(4, 100);
    EXPECT_EQ(shown(w), (QStringList{"b", "a"}));
    EXPECT_EQ(w.first(), 4);
    EXPECT_EQ(reset.count(), 0);
}
