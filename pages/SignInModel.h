/*
 * Declares the sign-in sheet's QML object: compute supplies what is shown, and the invokable
 * methods are the user's possible answers.
 */
#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The sign-in sheet's content.
class SignInModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    Q_INVOKABLE void openPage();
    Q_INVOKABLE void createAccount();
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void tryAgain();
    Q_INVOKABLE void cancel();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
