/*
 * Maps the sign-in state to one of three panels and carries out the sheet's buttons. make starts
 * from an empty value and fills only the fields of the panel it picks, so the others stay blank.
 * The actions read the model when pressed and do not rely on what was drawn, since the state can
 * change in between.
 */
#include "pages/logic/SignInSheetView.h"

#include "core/Unicode.h"
#include "core/Url.h"
#include "pages/logic/ManageText.h"

namespace ql {

using Kind = SignInState::Kind;

SignInSheetView SignInSheetView::make(const AppModel& model) {
    return make(model, ManageText::shortTime(model.signIn().expires()));
}

// Takes the expiry as finished text, which only the waiting panel uses.
SignInSheetView SignInSheetView::make(const AppModel& model, const std::string& expiresTime) {
    SignInSheetView v;
    const SignInState& s = model.signIn();
    const bool creating = model.creatingAccount();
    switch (s.kind()) {
    case Kind::idle:
    case Kind::starting:
        v.panel = "asking";
        break;
    case Kind::waiting: {
        v.panel = "waiting";
        // No host name is longer; a page that is no address is cut to as much.
        const std::string host = Unicode::shownText(ManageText::hostOr(s.page()), hostCharacters);
        // When an account is being created, the sign-in page is still to be opened, so its button
        // is the primary one and Return presses it. Otherwise the browser has been sent there
        // already: the button is only a second chance, and defaultAction stays empty.
        if (creating) {
            v.creatingNotice =
                "Create your account on the page that opened in your browser and confirm your email. Then press "
                "Open the sign-in page below, sign in and check that it shows this code.";
            v.lead = "The sign-in page is " + host + ". It will show this code:";
            v.open = {"Open the sign-in page", "primary", "openPage"};
            v.defaultAction = "openPage";
        } else {
            v.lead = "Your browser opened " + host + ". Sign in there and check that it shows this code:";
            v.open = {"Open the page again", "ghost", "openPage"};
        }
        v.code = s.userCode();
        v.expires = "Code ends " + expiresTime;
        v.createShown = !creating;
        break;
    }
    case Kind::failed:
        v.panel = "failed";
        v.failure = s.message();
        v.defaultAction = "tryAgain";
        break;
    }
    return v;
}

void SignInSheetView::openPage(AppModel& model) {
    const SignInState& s = model.signIn();
    // A press that comes after the code has ended or the sign-in has moved on opens nothing.
    if (s.kind() != Kind::waiting) return;
    // The address comes from the service: only the maker's own page may open.
    if (model.pageIsExpected(s.pageWithCode())) model.platform().openURL(s.pageWithCode());
}

void SignInSheetView::createAccount(AppModel& model) {
    const std::string address = model.registerURL();
    if (Url::parse(address)) model.platform().openURL(address);
    // This flag makes the next make switch the waiting panel to its account-creation text and hide
    // the offer to create one.
    model.setCreatingAccount(true);
}

void SignInSheetView::copyCode(AppModel& model) {
    if (model.signIn().kind() == Kind::waiting) model.platform().copyToClipboard(model.signIn().userCode());
}

void SignInSheetView::tryAgain(AppModel& model) { model.startSignIn(true); }

void SignInSheetView::cancel(AppModel& model) { model.cancelSignIn(); }

}  // namespace ql
