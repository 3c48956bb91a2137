/*
 * Copies the state of the sign-in sheet into a map for QML and hands the sheet's buttons to
 * SignInSheetView. The button methods keep no state and ask for no refresh themselves; what they
 * change is read from the model at the next compute.
 */
#include "pages/SignInModel.h"

#include "pages/logic/SignInSheetView.h"

namespace ql {

QVariantMap SignInModel::compute(AppModel& model) {
    const SignInSheetView v = SignInSheetView::make(model);
    return {{"panel", q(v.panel)},
            {"creatingNotice", q(v.creatingNotice)},
            {"lead", q(v.lead)},
            {"code", q(v.code)},
            {"expires", q(v.expires)},
            {"open", q(v.open)},
            {"createShown", v.createShown},
            {"failure", q(v.failure)},
            {"defaultAction", q(v.defaultAction)}};
}

void SignInModel::openPage() {
    // Like the other buttons, does nothing while there is no model.
    if (auto* m = model()) SignInSheetView::openPage(*m);
}

void SignInModel::createAccount() {
    if (auto* m = model()) SignInSheetView::createAccount(*m);
}

void SignInModel::copyCode() {
    if (auto* m = model()) SignInSheetView::copyCode(*m);
}

void SignInModel::tryAgain() {
    if (auto* m = model()) SignInSheetView::tryAgain(*m);
}

void SignInModel::cancel() {
    if (auto* m = model()) SignInSheetView::cancel(*m);
}

}  // namespace ql
