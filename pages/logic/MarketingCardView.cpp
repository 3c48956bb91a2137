/*
 * Builds the e-mail consent card from the model's marketing preference. The model overload only
 * gathers the inputs, and the other one derives pill, tick and notices from them alone. A click
 * builds the view again and sends the opposite of its tick, so display and request follow one
 * rule.
 */
#include "pages/logic/MarketingCardView.h"

#include "pages/logic/ManageText.h"

namespace ql {

MarketingCardView MarketingCardView::make(const AppModel& model) {
    return make(Inputs{model.marketing(), model.marketingBusy(), model.marketingError(), model.consent().text,
                       model.session().email});
}

MarketingCardView MarketingCardView::make(const Inputs& in) {
    MarketingCardView v;
    v.busy = in.busy;
    v.label = in.consent;
    v.error = in.error;
    v.note = "Optional. You don't need it for the free plugins or anything else in your account. Unsubscribe any "
             "time: untick this, or use the link in any of our emails.";
    // Without a preference the tick stays off and disabled through the field defaults.
    if (const auto& m = in.marketing) {
        if (m->on()) {
            v.pill = "On";
            v.tone = Pill::Tone::ok;
        } else if (m->pending()) {
            v.pill = "Waiting for your confirmation";
            v.tone = Pill::Tone::warn;
        } else {
            v.pill = "Off";
            v.tone = Pill::Tone::plain;
        }
        // Pending counts as ticked, so a click while the confirmation is awaited asks for off.
        v.checked = m->on() || m->pending();
        v.enabled = !in.busy;
        if (m->pending())
            v.pendingNotice = "Check your email to confirm. We sent a link to " +
                              (in.email.empty() ? std::string("your address") : in.email) +
                              ". Until you click it, we send you nothing.";
        else if (m->on() && m->since)
            v.sinceLine = "On since " + ManageText::firstCharacters(*m->since, 10) + ".";
    } else {
        // An error takes the place of this flag: the two are not set together.
        v.notAvailable = !in.error.has_value();
    }
    return v;
}

Task<void> MarketingCardView::click(AppModel& model) { return model.setMarketing(!make(model).checked); }

}  // namespace ql
