/*
 * Feeds a keyed list model successive row lists and checks both the resulting order and the change
 * signals it emits. Rows are matched by their "id", so an update should move or alter existing
 * rows, not reset the list. One model lives through the whole test, so each step starts from the
 * rows the previous one left.
 */
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include "bridge/KeyedListModel.h"

using ql::KeyedListModel;

namespace {

QList<QVariantMap> rows(std::initializer_list<std::pair<const char*, int>> items) {
    QList<QVariantMap> out;
    for (const auto& [k, v] : items) out.push_back({{"id", k}, {"value", v}});
    return out;
}

QStringList keys(const KeyedListModel& m) {
    QStringList out;
    for (int i = 0; i < m.count(); ++i) out << m.get(i).value("id").toString();
    return out;
}

}  // namespace

TEST(KeyedListModel, KeepsRowsByKeyAcrossUpdates) {
    KeyedListModel model;
    // Checks the model's signals and indexes as they happen and aborts on a breach, so it is
    // attached before the first rows arrive.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setRows(rows({{"a", 1}, {"b", 2}, {"c", 3}}));
    EXPECT_EQ(keys(model), (QStringList{"a", "b", "c"}));

    // The spies start after the first fill, so its insertions are not counted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // "b" changes its value, "c" moves to the front, "a" stays: no row is rebuilt.
    model.setRows(rows({{"c", 3}, {"a", 1}, {"b", 20}}));
    EXPECT_EQ(keys(model), (QStringList{"c", "a", "b"}));
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.get(2).value("value").toInt(), 20);

    model.setRows(rows({{"d", 4}, {"a", 1}}));
    EXPECT_EQ(keys(model), (QStringList{"d", "a"}));
    // "c" and "b" go. Both counters stood at 0 before this update.
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(inserted.count(), 1);

    // Empty and repeated keys are dropped.
    model.setRows(rows({{"x", 1}, {"", 2}, {"x", 3}}));
    EXPECT_EQ(keys(model), (QStringList{"x"}));
    // The first "x" wins: its value is 1, not 3.
    EXPECT_EQ(model.get(0).value("value").toInt(), 1);
    model.setRows({});
    EXPECT_EQ(model.count(), 0);
}
