/*
 * Declares the library page's choices and the values derived from them. The three setters go
 * through choose(), and its refresh sends stateChanged, which also serves as the notification for
 * the choices themselves. Cards reach QML through two list models that live as long as the page,
 * the rest as plain values stored by recompute().
 */
#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "pages/BridgedPage.h"
#include "pages/logic/LibraryPageState.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The library's values; the filter, chip and sort are this page's own
// state and start afresh with every page.
class LibraryPageModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY stateChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY stateChanged)
    Q_PROPERTY(QString sort READ sort WRITE setSort NOTIFY stateChanged)
    Q_PROPERTY(QStringList sorts READ sorts CONSTANT)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY stateChanged)
    Q_PROPERTY(QStringList chips READ chips CONSTANT)
    Q_PROPERTY(QString mineTitle READ mineTitle CONSTANT)
    Q_PROPERTY(QObject* mine READ mine CONSTANT)
    Q_PROPERTY(QString otherTitle READ otherTitle NOTIFY stateChanged)
    Q_PROPERTY(QObject* other READ other CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY stateChanged)
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
    Q_PROPERTY(QVariantMap banner READ banner NOTIFY stateChanged)
    Q_PROPERTY(QString origin READ origin NOTIFY stateChanged)
    Q_PROPERTY(QString originTip READ originTip NOTIFY stateChanged)

public:
    explicit LibraryPageModel(QObject* parent = nullptr);

    // Read straight from choice_, so it returns the new value as soon as the setter has stored it,
    // even without a bridge.
    QString filter() const { return QString::fromStdString(choice_.filter); }
    void setFilter(const QString& v) { choose(choice_.filter, v); }
    QString category() const { return QString::fromStdString(choice_.category); }
    void setCategory(const QString& v) { choose(choice_.category, v); }
    QString sort() const { return QString::fromStdString(choice_.sort); }
    void setSort(const QString& v) { choose(choice_.sort, v); }
    // Like chips(), does not depend on the model or the choice, which is why the property is
    // constant.
    QStringList sorts() const;
    QVariantList tabs() const { return tabs_; }
    QStringList chips() const;
    // recompute() compares grid titles with the same words in a literal of its own, so the two
    // must change together.
    QString mineTitle() const { return QStringLiteral("On this Mac"); }
    QObject* mine() { return &mine_; }
    QString otherTitle() const { return otherTitle_; }
    QObject* other() { return &other_; }
    bool empty() const { return empty_; }
    QString emptyText() const { return QString::fromStdString(LibraryPageState::emptyText); }
    QVariantMap banner() const { return banner_; }
    QString origin() const { return origin_; }
    QString originTip() const { return originTip_; }

    Q_INVOKABLE void rescan();
    Q_INVOKABLE void openProduct(const QString& id);

protected:
    void recompute(AppModel& model) override;

private:
    // Stores the value in the given field of choice_ and refreshes, unless it is already there.
    void choose(std::string& field, const QString& value);

    LibraryPageState::Choice choice_;
    QVariantList tabs_;
    QString otherTitle_;
    // Both lists are members refilled in place, so QML can keep the same pointer for the page's
    // whole life. The page owns them.
    KeyedListModel mine_;
    KeyedListModel other_;
    // True at the start, when no recompute has filled the lists yet.
    bool empty_ = true;
    // Empty when there is nothing to offer; otherwise the banner's texts, with the product's row
    // added if the model knows it.
    QVariantMap banner_;
    QString origin_;
    // An empty string when the state gives no tip.
    QString originTip_;
};

}  // namespace ql
