#include <gtest/gtest.h>

#include <QSignalSpy>

#include "pages/CatalogueCards.h"
#include "pages/CatalogueFixture.h"

namespace ql::test {

namespace {

std::vector<std::string> allIds(const AppModel& m) {
    std::vector<std::string> ids;
    for (const Product& p : m.products()) ids.push_back(p.id);
    return ids;
}

}  // namespace

class CardRowsTest : public CatalogueFixture {};

// Filling a list again hands it the rows it already holds, shared, for the
// cards that did not change, and a new row only for the one that did.
TEST_F(CardRowsTest, RefillingBuildsOnlyTheRowsThatChanged) {
    KeyedListModel list;
    CardRows rows;
    const std::vector<std::string> ids = allIds(*m);
    ASSERT_GT(ids.size(), 3u);
    CatalogueCards::fill(list, *m, ids, &rows);
    const QVariantMap first = list.get(0), second = list.get(1);

    QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
    CatalogueCards::fill(list, *m, ids, &rows);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(list.get(0).isSharedWith(first));

    stageJob(ids[1], JobPhase::downloading(), 0.5);
    CatalogueCards::fill(list, *m, ids, &rows);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
    EXPECT_TRUE(list.get(0).isSharedWith(first));
    EXPECT_FALSE(list.get(1).isSharedWith(second));
    EXPECT_EQ(list.get(1), CatalogueCards::row(*m, product(ids[1])));
    EXPECT_EQ(list.get(1).value("footer").toString(), "job");

    // A product left out and asked for again gets a row of its own again.
    CatalogueCards::fill(list, *m, {ids[0]}, &rows);
    CatalogueCards::fill(list, *m, ids, &rows);
    EXPECT_EQ(list.count(), static_cast<int>(ids.size()));
    EXPECT_EQ(list.get(2), CatalogueCards::row(*m, product(ids[2])));
}

}  // namespace ql::test
