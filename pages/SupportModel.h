#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The Support page: the report's summary and its two buttons.
class SupportModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    Q_INVOKABLE void saveReport();
    Q_INVOKABLE void sendReport();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
