#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The removal sheet's content for the model's pending request.
class RemovalModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    Q_INVOKABLE void cancel();
    // Confirms the request the sheet shows (`requestId`), with the presets choice.
    Q_INVOKABLE void confirm(const QString& requestId, bool presets);

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
