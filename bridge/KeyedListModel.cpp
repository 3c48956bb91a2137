/*
 * Keeps a flat list of maps for Qt views, each row identified by the value of one key field. A new
 * list is applied as row removals, moves, inserts and data changes instead of a model reset, so
 * views can keep what they hold for surviving rows.
 */
#include "bridge/KeyedListModel.h"

#include <QSet>

namespace ql {

KeyedListModel::KeyedListModel(QString keyField, QObject* parent)
    : QAbstractListModel(parent), keyField_(std::move(keyField)) {}

void KeyedListModel::setRows(const QList<QVariantMap>& incoming) {
    QList<QVariantMap> target;
    QSet<QString> wanted;
    for (const auto& row : incoming) {
        const QString k = key(row);
        // Rows are matched by key below, so keys must be present and unique; the first of two
        // duplicates wins.
        if (k.isEmpty() || wanted.contains(k)) continue;
        wanted.insert(k);
        target.push_back(row);
    }
    const int before = count();
    // Rows whose key is gone, from the end so indexes stay valid.
    for (int i = count() - 1; i >= 0; --i) {
        if (wanted.contains(key(rows_[i]))) continue;
        beginRemoveRows({}, i, i);
        rows_.removeAt(i);
        endRemoveRows();
    }
    // Rows before i already match the target. From A B C to C A D: B is gone, C moves from 1 to 0,
    // A stays, D is inserted at 2.
    for (int i = 0; i < target.size(); ++i) {
        const QString k = key(target[i]);
        if (i < count() && key(rows_[i]) == k) {
            if (rows_[i] != target[i]) {
                rows_[i] = target[i];
                emit dataChanged(index(i), index(i));
            }
            continue;
        }
        int from = -1;
        for (int j = i + 1; j < count(); ++j)
            if (key(rows_[j]) == k) {
                from = j;
                break;
            }
        if (from >= 0) {
            // The source always lies after i, so Qt's destination row and QList's target index are
            // the same number.
            beginMoveRows({}, from, from, {}, i);
            rows_.move(from, i);
            endMoveRows();
            if (rows_[i] != target[i]) {
                rows_[i] = target[i];
                emit dataChanged(index(i), index(i));
            }
        } else {
            beginInsertRows({}, i, i);
            rows_.insert(i, target[i]);
            endInsertRows();
        }
    }
    // Swapping one row for another leaves the count alone and emits nothing here.
    if (count() != before) emit countChanged();
}

QVariantMap KeyedListModel::get(int i) const { return i >= 0 && i < count() ? rows_[i] : QVariantMap(); }

int KeyedListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant KeyedListModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.row() >= count()) return {};
    if (role == RowRole) return rows_[idx.row()];
    if (role == KeyRole) return key(rows_[idx.row()]);
    return {};
}

QHash<int, QByteArray> KeyedListModel::roleNames() const { return {{RowRole, "row"}, {KeyRole, "key"}}; }

}  // namespace ql
