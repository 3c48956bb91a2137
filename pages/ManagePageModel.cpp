/*
 * Keeps a page's values in step with the model behind a bridge. setBridge connects the bridge's
 * changed signal to refresh, which stores the result of the virtual compute in view_ and emits
 * viewChanged. The static helpers turn model types into values QML can read.
 */
#include "pages/ManagePageModel.h"

namespace ql {

ManagePageModel::ManagePageModel(QObject* parent) : QObject(parent) {}

void ManagePageModel::setBridge(QObject* bridge) {
    // An object of another type casts to null and is handled like no bridge at all.
    auto* next = qobject_cast<ModelBridge*>(bridge);
    if (next == bridge_) return;
    // Without this the former bridge would go on triggering refresh.
    if (bridge_) disconnect(bridge_, nullptr, this, nullptr);
    bridge_ = next;
    if (bridge_) {
        connect(bridge_, &ModelBridge::changed, this, &ManagePageModel::refresh);
        // Comes before refresh, so what an override prepares here is ready for the first compute.
        shown(bridge_->model());
    }
    emit bridgeChanged();
    refresh();
}

AppModel* ManagePageModel::model() const { return bridge_ ? &bridge_->model() : nullptr; }

std::shared_ptr<AppModel> ManagePageModel::shared() const { return bridge_ ? bridge_->shared() : nullptr; }

QVariantMap ManagePageModel::compute(AppModel&) { return {}; }

void ManagePageModel::shown(AppModel&) {}

void ManagePageModel::refresh() {
    view_ = bridge_ ? compute(bridge_->model()) : QVariantMap{};
    emit viewChanged();
}

// Missing text becomes an invalid QVariant, undefined in QML, and so stays distinct from an empty
// string.
QVariant ManagePageModel::q(const std::optional<std::string>& text) {
    return text ? QVariant(q(*text)) : QVariant();
}

QVariantMap ManagePageModel::q(const ButtonSpec& b) {
    return {{"text", q(b.text)}, {"kind", q(b.kind)}, {"action", q(b.action)}, {"enabled", b.enabled}};
}

QVariantList ManagePageModel::q(const std::vector<std::string>& texts) {
    QVariantList out;
    for (const auto& t : texts) out.push_back(q(t));
    return out;
}

QString ManagePageModel::tone(Pill::Tone tone) {
    switch (tone) {
    case Pill::Tone::brass: return "brass";
    case Pill::Tone::ok: return "ok";
    case Pill::Tone::warn: return "warn";
    case Pill::Tone::bad: return "bad";
    case Pill::Tone::plain: return "plain";
    }
    return "plain";
}

QVariantMap ManagePageModel::productRow(const Product& p) {
    return {{"id", q(p.id)},
            {"name", q(p.name)},
            {"category", q(p.category)},
            {"cardArt", q(p.art.card.value_or(""))},
            {"heroArt", q(p.art.hero.value_or(""))}};
}

}  // namespace ql
