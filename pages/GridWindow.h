#pragma once

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

namespace ql {

// The rows [from, to) of a list, as a list of their own that follows the
// source's changes row by row. A grid moves the window as it scrolls, so a
// view over it builds only the cards near what is shown, and a card that
// stays in the window keeps its delegate.
class GridWindow : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int from READ from WRITE setFrom NOTIFY rangeChanged)
    Q_PROPERTY(int to READ to WRITE setTo NOTIFY rangeChanged)
    // The source row of this list's first row.
    Q_PROPERTY(int first READ first NOTIFY rangeChanged)

public:
    explicit GridWindow(QObject* parent = nullptr);
    ~GridWindow() override;

    QObject* source() const { return sourceModel(); }
    void setSource(QObject* source);
    int from() const { return from_; }
    void setFrom(int from) { setRange(from, to_); }
    int to() const { return to_; }
    void setTo(int to) { setRange(from_, to); }
    int first() const;
    Q_INVOKABLE void setRange(int from, int to);

signals:
    void sourceChanged();
    void rangeChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // Rows came, went or moved: the window holds other rows now.
    void refilter();

    int from_ = 0;
    int to_ = 0;
};

}  // namespace ql
