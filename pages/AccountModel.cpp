/*
 * Connects the Account page to the application model: state flows out through compute() as a map
 * of named values, and the page's buttons come back in as calls on the model.
 */
#include "pages/AccountModel.h"

#include "pages/logic/AccountView.h"

namespace ql {

QVariantMap AccountModel::compute(AppModel& model) {
    // AccountView makes the decisions; this function only puts its fields under the names the page
    // reads.
    const AccountView v = AccountView::make(model);
    return {{"signedIn", v.signedIn},
            {"subtitle", q(v.subtitle)},
            {"refreshEnabled", v.refreshEnabled},
            {"loading", v.loading},
            {"avatarLetter", q(v.avatarLetter)},
            {"name", q(v.name)},
            {"email", q(v.email)},
            {"profileError", q(v.profileError)},
            {"confirmNotice", q(v.confirmNotice)},
            {"explanation", q(v.explanation)}};
}

void AccountModel::refresh() {
    // model() may be null, and the page's actions then do nothing.
    if (auto* m = model()) m->loadMe();
}

void AccountModel::signOut() {
    if (auto* m = model()) m->signOut();
}

void AccountModel::signIn() {
    if (auto* m = model()) m->startSignIn(true);
}

void AccountModel::createAccount() {
    if (auto* m = model()) m->createFreeAccount();
}

}  // namespace ql
