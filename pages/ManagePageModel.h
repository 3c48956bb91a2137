#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>
#include <vector>

#include "core/PillTone.h"
#include "model/AppModel.h"
#include "pages/logic/ButtonSpec.h"
#include "shell/bridge/ModelBridge.h"

namespace ql {

// What every management page's QML object shares: it takes the bridge,
// recomputes its `view` from the plain page logic whenever the model
// changed, and hands the QML plain values.
class ManagePageModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY viewChanged)

public:
    explicit ManagePageModel(QObject* parent = nullptr);

    QObject* bridge() const { return bridge_; }
    void setBridge(QObject* bridge);
    QVariantMap view() const { return view_; }

    static QString q(const std::string& text) { return QString::fromStdString(text); }
    static QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
    static QVariant q(const std::optional<std::string>& text);
    static QVariantMap q(const ButtonSpec& button);
    static QVariantList q(const std::vector<std::string>& texts);
    static QString tone(Pill::Tone tone);
    // The fields ProductArt and the rows read of a product.
    static QVariantMap productRow(const Product& product);

signals:
    void bridgeChanged();
    void viewChanged();

protected:
    AppModel* model() const;
    std::shared_ptr<AppModel> shared() const;
    // The page's values for the model as it is now.
    virtual QVariantMap compute(AppModel& model);
    // Runs once when the bridge is first given (the page is shown).
    virtual void shown(AppModel& model);
    void refresh();

private:
    QPointer<ModelBridge> bridge_;
    QVariantMap view_;
};

}  // namespace ql
