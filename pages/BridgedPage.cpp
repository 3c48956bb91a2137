/*
 * Binds a page object to a ModelBridge and turns C++ values into the types QML reads. A new bridge
 * and each later changed signal both lead to refreshView(), which lets the subclass recompute
 * before stateChanged goes out. The static converters serve the row builders of the page classes.
 */
#include "pages/BridgedPage.h"

namespace ql {

void BridgedPage::setBridge(QObject* bridge) {
    // Null or an object of another type gives null here, which unbinds the page.
    auto* b = qobject_cast<ModelBridge*>(bridge);
    if (b == bridge_) return;
    disconnect(connection_);
    bridge_ = b;
    if (b) {
        connection_ = connect(b, &ModelBridge::changed, this, [this] { refreshView(); });
        // Runs ahead of the refresh below, so what a page changes in the model here is already in
        // the values it recomputes.
        shown(b->model());
    }
    emit bridgeChanged();
    refreshView();
}

void BridgedPage::refreshView() {
    if (AppModel* m = model())
        recompute(*m);
    else
        view_.clear();
    emit stateChanged();
}

// A missing text becomes an invalid QVariant, undefined in QML, and so stays distinct from an
// empty string.
QVariant BridgedPage::q(const std::optional<std::string>& text) { return text ? QVariant(q(*text)) : QVariant(); }

QVariantMap BridgedPage::q(const ButtonSpec& b) {
    return {{"text", q(b.text)}, {"kind", q(b.kind)}, {"action", q(b.action)}, {"enabled", b.enabled}};
}

QVariantList BridgedPage::q(const std::vector<std::string>& texts) {
    QVariantList out;
    for (const auto& t : texts) out.push_back(q(t));
    return out;
}

QStringList BridgedPage::strings(const std::vector<std::string>& texts) {
    QStringList out;
    for (const auto& t : texts) out << q(t);
    return out;
}

QString BridgedPage::tone(Pill::Tone tone) {
    switch (tone) {
    case Pill::Tone::brass: return "brass";
    case Pill::Tone::ok: return "ok";
    case Pill::Tone::warn: return "warn";
    case Pill::Tone::bad: return "bad";
    case Pill::Tone::plain: return "plain";
    }
    return "plain";
}

QVariantMap BridgedPage::productRow(const Product& p) {
    return {{"id", q(p.id)},
            {"name", q(p.name)},
            {"category", q(p.category)},
            {"cardArt", q(p.art.card.value_or(""))},
            {"heroArt", q(p.art.hero.value_or(""))}};
}

}  // namespace ql
