/*
 * Gathers the home page's banner, card lists and texts from HomePageState and runs the timer that
 * moves the banner on. A new bridge restarts the timer on that bridge's model before the page
 * recomputes. Three fields, shownSlide_, timerMoved_ and slideEased_, carry across refreshes
 * whether the current slide came from the timer or from elsewhere. The page's actions go to the
 * model.
 */
#include "pages/HomePageModel.h"

#include <chrono>

#include <QGuiApplication>

#include "pages/CatalogueCards.h"
#include "pages/logic/HomePageState.h"

namespace ql {

HomePageModel::HomePageModel(QObject* parent) : BridgedPage(parent) {
    // bridge_ is already the new one when this runs, so stopTimer() has to rely on the model kept
    // in timerModel_.
    connect(this, &BridgedPage::bridgeChanged, this, [this] {
        stopTimer();
        startTimer();
    });
}

HomePageModel::~HomePageModel() { stopTimer(); }

void HomePageModel::startTimer() {
    if (!modelBridge()) return;
    timerModel_ = modelBridge()->shared();
    // The callback holds a weak pointer, so it does not itself keep the model alive; timerModel_
    // does that until stopTimer().
    std::weak_ptr<AppModel> weak = timerModel_;
    // Cancelled before this object goes, so the timer may reach it.
    timer_ = timerModel_->scheduler().repeat(std::chrono::seconds(8), [this, weak] {
        if (auto m = weak.lock()) {
            const bool active = qGuiApp && QGuiApplication::applicationState() == Qt::ApplicationActive;
            // Comparing the slide before and after keeps a tick that moved nothing from setting
            // the flag, which would ease a later change made by other means.
            const int before = m->slide();
            HomePageState::timerFired(*m, active);
            if (m->slide() != before) timerMoved_ = true;
        }
    });
}

// Cancels on the scheduler that issued the id, then forgets both. Calling it again, or before a
// timer was ever started, does nothing.
void HomePageModel::stopTimer() {
    if (timer_ && timerModel_) timerModel_->scheduler().cancel(*timer_);
    timer_.reset();
    timerModel_.reset();
}

void HomePageModel::recompute(AppModel& m) {
    const HomePageState s = HomePageState::of(m);
    const auto& b = s.banner;
    // Only a change of slide decides the easing again; refreshes for other reasons keep the last
    // answer. The first slide is never eased because shownSlide_ starts at -1. A timer step from 1
    // to 2 gives true, and a dot then pressed for 0 gives false.
    if (m.slide() != shownSlide_) {
        slideEased_ = timerMoved_ && shownSlide_ >= 0;
        timerMoved_ = false;
        shownSlide_ = m.slide();
    }
    QVariantMap banner{{"content", b.content}, {"productId", q(b.productId)}, {"eyebrow", q(b.eyebrow)},
                       {"title", q(b.title)},  {"text", q(b.text)},           {"heroLabel", q(b.heroLabel)},
                       {"dots", b.dots},       {"current", b.current},        {"counter", q(b.counter)},
                       {"slide", m.slide()},   {"eased", slideEased_}};
    // Adds the product's name, category and art when the model knows it; otherwise the banner has
    // its texts alone.
    if (const Product* p = m.product(b.productId)) banner.insert(productRow(*p));
    banner_ = banner;
    CatalogueCards::fill(featured_, m, s.featured);
    installedSub_ = q(s.installedSub);
    installedLink_ = q(s.installedLink);
    QList<QVariantMap> rows;
    for (const auto& i : s.installed) {
        // A missing product leaves the category and art empty, but the entry keeps its row.
        const Product* p = m.product(i.id);
        rows.push_back({{"id", q(i.id)}, {"name", q(i.name)}, {"version", q(i.version)}, {"detail", q(i.detail)},
                        {"pill", q(i.pill)}, {"tone", q(i.tone)}, {"category", q(p ? p->category : "")},
                        {"cardArt", q(p ? p->art.card.value_or("") : "")}});
    }
    installed_.setRows(rows);
    rows.clear();
    for (const auto& t : s.minis) {
        const Product* p = m.product(t.id);
        rows.push_back({{"id", q(t.id)}, {"name", q(t.name)}, {"status", q(t.status)}, {"color", q(t.color)},
                        {"category", q(p ? p->category : "")}, {"cardArt", q(p ? p->art.card.value_or("") : "")}});
    }
    minis_.setRows(rows);
    brandLine_ = q(s.brandLine);
    centerVersion_ = q(s.centerVersion);
}

void HomePageModel::pressHero() {
    AppModel* m = model();
    if (!m) return;
    // Worked out afresh, so the press acts on the banner product of this moment; a banner without
    // content ignores it.
    const HomePageState s = HomePageState::of(*m);
    if (const Product* p = s.banner.content ? m->product(s.banner.productId) : nullptr) HomePageState::pressHero(*m, *p);
}

void HomePageModel::openProduct(const QString& id) {
    if (AppModel* m = model()) m->open(id.toStdString());
}

void HomePageModel::goLibrary() {
    if (AppModel* m = model()) m->go(Route::library());
}

void HomePageModel::followInstalledLink() {
    if (AppModel* m = model()) m->go(HomePageState::installedLinkRoute(*m));
}

void HomePageModel::openStrip() {
    if (AppModel* m = model()) m->open("mstrip");
}

void HomePageModel::showSlide(int index) {
    if (AppModel* m = model(); m && index >= 0) {
        // Cleared before the slide is set, so a timer move not yet taken up by recompute() cannot
        // make this jump look eased.
        timerMoved_ = false;
        m->setSlide(index);
    }
}

}  // namespace ql
