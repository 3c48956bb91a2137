#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "pages/BridgedPage.h"
#include "pages/logic/ProductPageState.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The product page's values and calls. The chosen tab, formats and scope are
// the page's own state: set from the model when the product is first given.
class ProductPageModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY stateChanged)
    Q_PROPERTY(bool found READ found NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap page READ page NOTIFY stateChanged)
    // Keyed by action, so an open menu keeps its items while the model moves.
    Q_PROPERTY(QObject* menu READ menu CONSTANT)
    Q_PROPERTY(QVariantList tabs READ tabs NOTIFY stateChanged)
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap body READ body NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap side READ side NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap formats READ formats NOTIFY stateChanged)
    Q_PROPERTY(QObject* formatRows READ formatRows CONSTANT)

public:
    explicit ProductPageModel(QObject* parent = nullptr);

    QString productId() const { return productId_; }
    void setProductId(const QString& id);
    bool found() const { return found_; }
    QVariantMap page() const { return page_; }
    QObject* menu() { return &menu_; }
    QVariantList tabs() const { return tabs_; }
    QString tab() const { return QString::fromStdString(choice_.tab); }
    void setTab(const QString& tab);
    QVariantMap body() const { return body_; }
    QVariantMap side() const { return side_; }
    QVariantMap formats() const { return formats_; }
    QObject* formatRows() { return &formatRows_; }

    // A control of the header column by its action name ("install", "cancel", …).
    Q_INVOKABLE void act(const QString& action);
    Q_INVOKABLE void toggleFormat(const QString& format, bool on);
    Q_INVOKABLE void setScope(const QString& scope);
    Q_INVOKABLE void pressRow(int index);
    Q_INVOKABLE void reveal(const QString& path);

protected:
    void recompute(AppModel& model) override;

private:
    const Product* product() const;
    void appear();
    void openApp();

    QString productId_;
    bool appeared_ = false;
    bool found_ = false;
    ProductChoice choice_;
    QVariantMap page_;
    KeyedListModel menu_;
    QVariantList tabs_;
    QVariantMap body_;
    QVariantMap side_;
    QVariantMap formats_;
    KeyedListModel formatRows_;
};

}  // namespace ql
