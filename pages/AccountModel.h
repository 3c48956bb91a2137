#pragma once

#include "pages/ManagePageModel.h"

namespace ql {

// The Account page, signed out or signed in.
class AccountModel : public ManagePageModel {
    Q_OBJECT
    QML_ELEMENT

public:
    using ManagePageModel::ManagePageModel;

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void signIn();
    Q_INVOKABLE void createAccount();

protected:
    QVariantMap compute(AppModel& model) override;
};

}  // namespace ql
