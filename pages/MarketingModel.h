#pragma once

#include "pages/ManagePageModel.h"

namespace ql {

// The e-mail consent card.
class MarketingModel : public ManagePageModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using ManagePageModel::ManagePageModel;

    // The checkbox was clicked: ask the model for the opposite of what it shows.
    Q_INVOKABLE void click();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
