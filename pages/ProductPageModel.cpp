/*
 * Builds what the product page shows and carries out its controls. recompute looks the product up
 * by productId_, sets the default choices if that is still due, then fills the header, menu, tabs,
 * body, side panel and format rows from the page logic. choice_ holds the tab, formats and scope,
 * and the setters change it and call refreshView to rebuild everything from it. Actions travel as
 * names, which the table below translates in both directions.
 */
#include "pages/ProductPageModel.h"

#include <QDir>
#include <QProcess>

#include "pages/logic/FormatsCardState.h"
#include "pages/logic/ProductSidePanel.h"
#include "pages/logic/ProductTabBody.h"
#include "platform/Plist.h"

namespace ql {

namespace {

using Action = ProductPageState::Action;

// Read by actionName to label buttons and by act to decode what QML sends back, so an action needs
// an entry here to work from the page.
const std::pair<const char*, Action> actions[] = {
    {"cancel", Action::cancel},   {"update", Action::update},
    {"install", Action::install}, {"open", Action::open},
    {"repair", Action::repair},   {"reveal", Action::reveal},
    {"uninstallUser", Action::uninstallUser}, {"uninstallSystem", Action::uninstallSystem},
    {"uninstall", Action::uninstall},
};

// An action without a table entry yields an empty string, which act then matches to nothing.
QString actionName(Action a) {
    for (const auto& [name, value] : actions)
        if (value == a) return QString::fromLatin1(name);
    return {};
}

// An absent button becomes an invalid QVariant, so QML can test for it as undefined.
QVariant button(const std::optional<ProductPageState::Button>& b) {
    if (!b) return {};
    return QVariantMap{{"label", BridgedPage::q(b->label)},
                       {"enabled", b->enabled},
                       {"action", actionName(b->action)},
                       {"divided", b->divided}};
}

// An absent card becomes an empty map, and an absent foot an empty string.
QVariantMap card(const std::optional<ProductTabBody::InfoCard>& c) {
    if (!c) return {};
    return {{"title", BridgedPage::q(c->title)}, {"text", BridgedPage::q(c->text)}, {"foot", BridgedPage::q(c->foot.value_or(""))}};
}

}  // namespace

// The menu rows are identified by "action" and the format rows by "id", so the rows built in
// recompute must carry those fields.
ProductPageModel::ProductPageModel(QObject* parent)
    : BridgedPage(parent), menu_(QStringLiteral("action")), formatRows_(QStringLiteral("id")) {}

// Looked up afresh on each call instead of being stored, so no pointer is kept across model
// changes. Null without a model or when the model has no product with this id.
const Product* ProductPageModel::product() const {
    AppModel* m = model();
    return m ? m->product(productId_.toStdString()) : nullptr;
}

void ProductPageModel::setProductId(const QString& id) {
    if (id == productId_) return;
    productId_ = id;
    // Clearing the flag makes the next recompute take the new product's default formats and scope.
    // Setting the same id again returns earlier and keeps the user's choices.
    appeared_ = false;
    refreshView();
}

void ProductPageModel::appear() {
    // Once per page: the defaults of the moment it comes on screen.
    if (appeared_) return;
    // While the product can't be found the flag stays false, so a later recompute tries again.
    if (const Product* p = product()) {
        // onAppear returns a whole new choice, so the tab is carried over; a tab set before the
        // product was found would otherwise be lost.
        const std::string tab = choice_.tab;
        choice_ = ProductChoice::onAppear(*model(), *p);
        choice_.tab = tab;
        appeared_ = true;
    }
}

void ProductPageModel::setTab(const QString& tab) {
    if (tab.toStdString() == choice_.tab) return;
    choice_.tab = tab.toStdString();
    refreshView();
}

void ProductPageModel::recompute(AppModel& m) {
    // Must come first, because the header state, the tab body and the format rows below all read
    // choice_.
    appear();
    const Product* p = product();
    found_ = p != nullptr;
    // Only found_ has changed at this point. The other values keep their previous contents, so QML
    // has to look at found before using them.
    if (!p) return;
    const ProductPageState s = ProductPageState::of(m, *p, choice_);
    page_ = productRow(*p);
    // Inserting a map replaces keys that already exist, so the state's "name" wins over one from
    // productRow.
    page_.insert({{"eyebrow", q(s.eyebrow)},
             {"name", q(s.name)},
             {"tagline", q(s.tagline)},
             {"statusDot", q(s.statusDot)},
             {"statusText", q(s.statusText)},
             {"statusColor", q(s.statusColor)},
             {"cancel", s.cancel},
             {"main", button(s.main)},
             {"open", button(s.open)},
             {"more", s.more},
             {"uninstall", button(s.uninstall)},
             {"platformText", q(s.platformText)},
             {"busy", s.busy}});
    QList<QVariantMap> menu;
    for (const auto& b : s.menu) menu.push_back(button(b).toMap());
    menu_.setRows(menu);
    // tabs_ outlives each recompute, so without clearing it the tabs would pile up. A tab with no
    // count gets an undefined one, which differs from a count of 0.
    tabs_.clear();
    for (const auto& t : s.tabs)
        tabs_.push_back(QVariantMap{{"title", q(t.title)},
                                    {"count", t.count ? QVariant(qulonglong(*t.count)) : QVariant()},
                                    {"selected", t.selected}});

    const ProductTabBody b = ProductTabBody::of(*p, choice_.tab);
    // Indexed by the numeric value of the body's kind, so the order must match that enum and each
    // enumerator needs an entry: value 2 gives "presets", and a value of 4 would read past the
    // end.
    static const char* const kinds[] = {"overview", "features", "presets", "notes"};
    QVariantList highlights;
    for (const auto& h : b.highlights) highlights.push_back(QVariantMap{{"symbol", q(h.symbol)}, {"text", q(h.text)}});
    QVariantList packs;
    for (const auto& k : b.packs)
        packs.push_back(QVariantMap{{"title", q(k.title)}, {"detail", q(k.detail)}, {"pill", q(k.pill)}, {"tone", q(k.tone)}});
    body_ = {{"kind", QString::fromLatin1(kinds[static_cast<int>(b.kind)])},
             {"card", card(b.card)},
             {"highlights", highlights},
             {"packs", packs},
             {"contentTitle", q(ProductTabBody::contentTitle)},
             {"bullets", strings(b.bullets)},
             {"notesHeading", q(b.notesHeading)},
             {"notesFoot", q(b.notesFoot)}};

    const ProductSidePanel side = ProductSidePanel::of(m, *p);
    QVariantList rows;
    for (const auto& r : side.rows)
        rows.push_back(QVariantMap{{"symbol", q(r.symbol)}, {"title", q(r.title)}, {"soon", r.soon}});
    QVariantList reqs;
    for (const auto& r : side.requirements) reqs.push_back(QVariantMap{{"symbol", q(r.symbol)}, {"text", q(r.text)}});
    side_ = {{"version", q(side.version)}, {"pill", q(side.pill)}, {"tone", q(side.tone)}, {"rows", rows}, {"requirements", reqs}};

    const FormatsCardState f = FormatsCardState::of(m, *p, choice_, QDir::homePath().toStdString());
    formats_ = {{"installed", f.installed},
                {"header", q(f.header)},
                {"installFor", f.installFor},
                {"footnote", q(f.footnote)},
                {"scope", q(std::string(choice_.scope.rawValue()))}};
    QList<QVariantMap> frows;
    // A format with no bundle gets an empty path, which reveal ignores.
    for (const auto& r : f.rows)
        frows.push_back({{"id", q(std::string(r.format.rawValue()))},
                         {"badge", q(r.badge)},
                         {"title", q(r.title)},
                         {"detail", q(r.detail)},
                         {"bundle", r.bundle ? q(r.bundle->string()) : QString()},
                         {"on", r.on},
                         {"enabled", r.enabled}});
    formatRows_.setRows(frows);
}

void ProductPageModel::act(const QString& name) {
    const Product* p = product();
    if (!p) return;
    // A name that isn't in the table runs through the loop and does nothing. Opening is handled
    // here by openApp; the other actions go to ProductPageState together with the current choices.
    for (const auto& [n, a] : actions) {
        if (name != QLatin1String(n)) continue;
        if (a == Action::open)
            openApp();
        else
            ProductPageState::perform(*model(), *p, choice_, a);
        return;
    }
}

void ProductPageModel::openApp() {
    // Our stand-in for launching an app bundle: its named executable, detached.
    const Product* p = product();
    // Empty when there is no product or no app bundle for it, and then nothing is launched.
    const auto app = p ? ProductPageState::appBundle(*model(), *p) : std::nullopt;
    if (!app) return;
    const auto info = Plist::read(*app / "Contents" / "Info.plist");
    if (!info || !info->isDictionary()) return;
    const auto exe = Plist::string(info->node(), "CFBundleExecutable");
    // A name only: never a path that leads out of the bundle.
    if (!exe || exe->empty() || exe->find('/') != std::string::npos || *exe == "." || *exe == "..") return;
    // With the executable name "Player" this starts Contents/MacOS/Player inside the bundle,
    // without arguments. Being detached, the process keeps running after this program quits.
    QProcess::startDetached(QString::fromStdString((*app / "Contents" / "MacOS" / *exe).string()), {});
}

void ProductPageModel::toggleFormat(const QString& format, bool on) {
    const Product* p = product();
    const auto f = Format::fromRaw(format.toStdString());
    if (!p || !f) return;
    // Works on this page's choice_, so the refresh that follows is what brings the result into the
    // rows.
    FormatsCardState::toggle(*model(), *p, choice_, *f, on);
    refreshView();
}

void ProductPageModel::setScope(const QString& scope) {
    // An unknown scope name yields no value and leaves the choice as it was.
    const auto s = InstalledBundle::Scope::fromRaw(scope.toStdString());
    if (!s || *s == choice_.scope) return;
    choice_.scope = *s;
    refreshView();
}

void ProductPageModel::pressRow(int index) {
    const Product* p = product();
    if (!p) return;
    // The rows are built again from the current model, and the index counts into these, not into
    // the copy QML holds.
    const ProductSidePanel side = ProductSidePanel::of(*model(), *p);
    // With three rows, 0 to 2 pass while -1 and 3 are refused. The check is made on the signed
    // value, before the cast to size_t would turn -1 into a huge index.
    if (index < 0 || index >= static_cast<int>(side.rows.size())) return;
    // A row that leads to a tab returns its name; otherwise the tab stays as it is.
    if (const auto tab = ProductSidePanel::press(*model(), side.rows[static_cast<size_t>(index)])) setTab(q(*tab));
}

void ProductPageModel::reveal(const QString& path) {
    if (AppModel* m = model(); m && !path.isEmpty()) m->platform().reveal(path.toStdString());
}

}  // namespace ql
