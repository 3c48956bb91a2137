#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PillTone.h"
#include "model/AppModel.h"
#include "pages/logic/ButtonSpec.h"
#include "bridge/ModelBridge.h"

namespace ql {

// What every page's QML object shares: it takes the bridge, recomputes from
// the plain page logic whenever the model has changed, and hands the QML
// plain values, either as properties of its own or as the one `view` map.
class BridgedPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject* bridge READ bridge WRITE setBridge NOTIFY bridgeChanged)
    Q_PROPERTY(QVariantMap view READ view NOTIFY stateChanged)

public:
    using QObject::QObject;

    QObject* bridge() const { return bridge_; }
    void setBridge(QObject* bridge);
    QVariantMap view() const { return view_; }

    static QString q(const std::string& text) { return QString::fromStdString(text); }
    static QString q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
    static QString q(const char* text) { return QString::fromUtf8(text); }
    static QVariant q(const std::optional<std::string>& text);
    static QVariantMap q(const ButtonSpec& button);
    static QVariantList q(const std::vector<std::string>& texts);
    static QStringList strings(const std::vector<std::string>& texts);
    static QString tone(Pill::Tone tone);
    // The fields ProductArt and the rows read of a product.
    static QVariantMap productRow(const Product& product);

signals:
    void bridgeChanged();
    // Every shown value may have moved.
    void stateChanged();

protected:
    // Null until a bridge is given.
    AppModel* model() const { return bridge_ ? &bridge_->model() : nullptr; }
    ModelBridge* modelBridge() const { return bridge_; }
    std::shared_ptr<AppModel> shared() const { return bridge_ ? bridge_->shared() : nullptr; }
    // Recomputes the shown values; by default the `view` map of compute().
    virtual void recompute(AppModel& model) { view_ = compute(model); }
    virtual QVariantMap compute(AppModel&) { return {}; }
    // Runs when a bridge is given (the page is shown).
    virtual void shown(AppModel&) {}
    // Recomputes from the model as it is now and tells the QML.
    void refreshView();

private:
    QPointer<ModelBridge> bridge_;
    QMetaObject::Connection connection_;
    QVariantMap view_;
};

}  // namespace ql
