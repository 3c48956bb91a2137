#pragma once

#include "pages/BridgedPage.h"
#include "bridge/KeyedListModel.h"

namespace ql {

// The Sound packs page's cards; nothing on it can be clicked.
class PacksModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* cards READ cards CONSTANT)

public:
    explicit PacksModel(QObject* parent = nullptr);

    QObject* cards() { return &cards_; }

protected:
    QVariantMap compute(AppModel& model) override;

private:
    KeyedListModel cards_;
};

}  // namespace ql
