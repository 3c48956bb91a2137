#pragma once

#include "pages/ManagePageModel.h"

namespace ql {

// The Support page: the report's summary and its two buttons.
class SupportModel : public ManagePageModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using ManagePageModel::ManagePageModel;

    Q_INVOKABLE void saveReport();
    Q_INVOKABLE void sendReport();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
