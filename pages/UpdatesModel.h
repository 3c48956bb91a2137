/*
 * Declares the updates page's object, with a writable tab and two lists. The list pointers are
 * constant, so QML can bind to them once while compute changes the rows inside.
 */
#pragma once

#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The Updates page: the Center card, the tabs, the update and installed lists.
class UpdatesModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QObject* updates READ updates CONSTANT)
    Q_PROPERTY(QObject* installed READ installed CONSTANT)

public:
    explicit UpdatesModel(QObject* parent = nullptr);

    QString tab() const { return tab_; }
    void setTab(const QString& tab);
    QObject* updates() { return &updates_; }
    QObject* installed() { return &installed_; }

    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void updateAll();
    Q_INVOKABLE void update(const QString& id);
    Q_INVOKABLE void details(const QString& id);
    Q_INVOKABLE void act(const QString& action);

signals:
    void tabChanged();

protected:
    QVariantMap compute(AppModel& model) override;

private:
    // This text goes unchanged to UpdatesView::make, so it has to be a tab name that logic knows,
    // as do the names QML sets.
    QString tab_ = QStringLiteral("Available");
    KeyedListModel updates_;
    KeyedListModel installed_;
};

}  // namespace ql
