#pragma once

#include <QAbstractListModel>
#include <QVariantMap>

namespace ql {

// A list for QML whose rows keep their identity by key: setRows() updates
// rows in place, moves, inserts and removes, so a delegate with an open menu
// or a hover survives a redraw of the list.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowRole = Qt::UserRole + 1, KeyRole };

    explicit KeyedListModel(QString keyField = QStringLiteral("id"), QObject* parent = nullptr);

    // Rows without a key, or with a key seen before, are dropped.
    void setRows(const QList<QVariantMap>& rows);

    int count() const { return static_cast<int>(rows_.size()); }
    Q_INVOKABLE QVariantMap get(int index) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QString key(const QVariantMap& row) const { return row.value(keyField_).toString(); }

    QString keyField_;
    QList<QVariantMap> rows_;
};

}  // namespace ql
