#pragma once

#include "pages/ManagePageModel.h"

namespace ql {

// The sign-in sheet's content.
class SignInModel : public ManagePageModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using ManagePageModel::ManagePageModel;

    Q_INVOKABLE void openPage();
    Q_INVOKABLE void createAccount();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void cancel();
    // Return: the primary button of the state shown, if any.
    Q_INVOKABLE void activateDefault();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
