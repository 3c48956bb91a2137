/*
 * Declares a page object whose list pointer stays the same for its whole life, while compute
 * replaces the rows inside the list and returns the remaining values.
 */
#pragma once

#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The Presets page's tiles.
class PresetsModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* products READ products CONSTANT)

public:
    explicit PresetsModel(QObject* parent = nullptr);

    QObject* products() { return &products_; }
    Q_INVOKABLE void open(const QString& id);

protected:
    QVariantMap compute(AppModel& model) override;

private:
    KeyedListModel products_;
};

}  // namespace ql
