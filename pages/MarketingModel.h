#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The e-mail consent card.
class MarketingModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    // The checkbox was clicked: ask the model for the opposite of what it shows.
    Q_INVOKABLE void click();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
