/*
 * Builds the Account page's texts and flags from the model's session and profile in one pass,
 * without changing the model. The one-argument make supplies the model's web base and hands over
 * to the other, which does the work.
 */
#include "pages/logic/AccountView.h"

#include "pages/logic/ManageText.h"

namespace ql {

AccountView AccountView::make(AppModel& model) { return make(model, model.webBase()); }

AccountView AccountView::make(const AppModel& model, const std::string& webSite) {
    AccountView v;
    const Session& s = model.session();
    v.signedIn = s.signedIn();
    v.explanation = explanationFor(ManageText::hostOr(webSite));
    // The explanation is filled before this return because the signed-out card needs it; the
    // remaining fields keep their defaults.
    if (!v.signedIn) return v;
    v.subtitle = "Your Quellon account";
    v.loading = model.loadingMe();
    v.refreshEnabled = !v.loading;
    v.avatarLetter = ManageText::firstCharacter(s.name);
    v.name = s.name.empty() ? "Signed in" : s.name;
    v.email = s.email;
    v.profileError = model.meError();
    // While there is no profile no notice is set, so the page does not ask for a confirmation it
    // cannot yet know about.
    if (model.me() && !model.me()->verified)
        v.confirmNotice = "Confirm your email first: open the link we emailed to " +
                          (s.email.empty() ? std::string("you") : s.email) + ".";
    return v;
}

std::string AccountView::explanationFor(const std::string& host) {
    return "The Center shows a short code and opens " + host +
           ". You sign in there, in your browser, and approve. No password is typed into the Center, and nothing "
           "goes into your Mac's Keychain.";
}

}  // namespace ql
