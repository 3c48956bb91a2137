#pragma once

#include "pages/BridgedPage.h"

namespace ql {

// The Account page, signed out or signed in.
class AccountModel : public BridgedPage {
    Q_OBJECT
    QML_ELEMENT

public:
    using BridgedPage::BridgedPage;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createAccount();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
