/*
 * Copies the model's state into the values that QML binds to, and passes the user's actions on to
 * the model. A change reported by the bridge runs refresh(), which asks each view logic for its
 * result, stores the results and then emits one changed signal. The actions leave the stored
 * values alone, so their effect shows only when the bridge reports the change. Without a bridge
 * there is no model, and the actions do nothing.
 */
#include "shell/app/Chrome.h"

#include <QFile>

#include "model/Machine.h"
#include "shell/logic/DownloadsPanelLogic.h"
#include "shell/logic/MenuBarLogic.h"
#include "shell/logic/PageRouting.h"
#include "shell/logic/SidebarLogic.h"
#include "shell/logic/TopBarLogic.h"

namespace ql {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }
// An absent value becomes an empty string rather than an invalid variant, so the row's field is a
// string in both cases.
QVariant opt(const std::optional<std::string>& s) { return s ? QVariant(q(*s)) : QVariant(QString()); }

}  // namespace

Chrome::Chrome(QObject* parent) : QObject(parent) {}

void Chrome::setBridge(ModelBridge* bridge) {
    if (bridge_ == bridge) return;
    // The old bridge has to be cut off first, or its changes would go on calling refresh() beside
    // those of the new one.
    if (connection_) disconnect(connection_);
    bridge_ = bridge;
    if (bridge_) connection_ = connect(bridge_, &ModelBridge::changed, this, &Chrome::refresh);
    emit bridgeChanged();
    // With a null bridge this returns early, and the properties keep their last values.
    refresh();
}

QUrl Chrome::pageFile(const QString& page) {
    return QUrl(QStringLiteral("qrc:/qt-project.org/imports/Quellon/Pages/%1.qml").arg(page));
}

bool Chrome::pageExists(const QString& page) const {
    // The same resource as in pageFile(), written with ":/" because QFile does not take a qrc URL;
    // the two paths must be changed together.
    return QFile::exists(QStringLiteral(":/qt-project.org/imports/Quellon/Pages/%1.qml").arg(page));
}

void Chrome::refresh() {
    AppModel* m = model();
    if (!m) return;

    // Read once, at the first refresh that has a model, and then shared by all instances; a
    // computer renamed later keeps its old name here until the next start.
    static const std::string computer = Machine::computerName();
    const SidebarLogic side = SidebarLogic::of(*m, computer);
    QList<QVariantMap> rows;
    for (const auto& r : side.rows) {
        // The "route" entry is needed in each row, since sidebarRows_ is keyed by it.
        rows.push_back({{"route", q(PageRouting::nameOf(r.route))},
                        {"symbol", q(r.symbol)},
                        {"title", q(r.title)},
                        {"badge", opt(r.badge)},
                        {"pill", opt(r.pill)},
                        {"brassBadge", r.brassBadge},
                        {"active", r.active},
                        {"group", q(r.group)}});
    }
    sidebarRows_.setRows(rows);
    accountName_ = q(side.card.name);
    signedIn_ = side.card.signedIn;
    accountStatus_ = q(side.card.status);

    const TopBarLogic top = TopBarLogic::of(*m);
    backEnabled_ = top.backEnabled;
    forwardEnabled_ = top.forwardEnabled;
    query_ = q(m->query());
    clearVisible_ = top.clearVisible;
    statusText_ = q(top.statusText);
    statusDot_ = q(top.dotColor);
    statusGlow_ = q(top.glowColor);
    statusTip_ = q(top.statusTip);
    progress_ = top.progress ? *top.progress : -1;
    avatarLetter_ = q(top.avatarLetter);
    accountTip_ = q(top.accountTip);
    showDownloads_ = m->showDownloads();

    const DownloadsPanelLogic panel = DownloadsPanelLogic::of(m->jobs());
    QList<QVariantMap> jobs;
    for (const auto& id : panel.jobIds) jobs.push_back({{"id", q(id)}});
    panelJobs_.setRows(jobs);
    showClear_ = panel.showClear;
    panelEmpty_ = panel.empty;

    const PageRouting page = PageRouting::of(*m);
    routeKey_ = q(page.key);
    pageTitle_ = q(page.title);
    pageUrl_ = pageFile(q(page.page));
    // Kept beside the URL, which is made whether or not the page is there, so that QML can tell
    // before loading it.
    pageBuilt_ = pageExists(q(page.page));
    productId_ = q(page.productId);
    unknownProduct_ = page.unknownProduct;
    toast_ = m->toast() ? q(*m->toast()) : QString();
    showSignIn_ = m->showSignIn();
    removalId_ = m->removal() ? q(m->removal()->id) : QString();

    const MenuBarLogic tray = MenuBarLogic::of(*m);
    trayDot_ = q(tray.dotColor);
    updatesLine_ = q(tray.updatesLine);
    pluginsLine_ = q(tray.pluginsLine);
    QList<QVariantMap> lines;
    for (const auto& l : tray.jobs) lines.push_back({{"id", q(l.id)}, {"text", q(l.text)}, {"progress", l.progress}});
    trayJobs_.setRows(lines);
    showUpdateAll_ = tray.showUpdateAll;

    // Comes last, so that a binding which reads several of the stored values finds them all from
    // the same refresh.
    emit changed();
}

void Chrome::startIfEmpty() {
    // Does nothing once the catalogue holds products, so more than one view may call it.
    if (AppModel* m = model(); m && m->catalogue().products.empty()) m->start(true);
}

void Chrome::go(const QString& route) {
    // A name that PageRouting does not know is ignored, and the route stays as it is.
    if (AppModel* m = model())
        if (auto r = PageRouting::routeNamed(route.toStdString())) m->go(*r);
}

void Chrome::goBack() {
    if (AppModel* m = model()) m->goBack();
}

void Chrome::goForward() {
    if (AppModel* m = model()) m->goForward();
}

void Chrome::setQuery(const QString& text) {
    AppModel* m = model();
    if (!m) return;
    const std::string query = text.toStdString();
    // Text equal to the model's query stops here, so a field that is updated from the model and
    // reports the text back neither sets it again nor changes the page.
    if (query == m->query()) return;
    // Set before the route changes, so that the Search page finds the new query in place.
    m->setQuery(query);
    if (TopBarLogic::opensSearch(query, m->route())) m->go(Route::search());
}

void Chrome::clearSearch() {
    AppModel* m = model();
    if (!m) return;
    // Goes straight to the model, not through setQuery() above, so the rule that opens the Search
    // page is not applied before going back.
    m->setQuery("");
    m->goBack();
}

void Chrome::setShowDownloads(bool show) {
    // Only a real change is passed on, which keeps a two-way binding from sending the same value
    // round again.
    if (AppModel* m = model(); m && m->showDownloads() != show) m->setShowDownloads(show);
}

void Chrome::toggleDownloads() {
    if (AppModel* m = model()) m->setShowDownloads(!m->showDownloads());
}

void Chrome::clearFinished() {
    if (AppModel* m = model()) m->clearFinished();
}

void Chrome::openDownloads() {
    AppModel* m = model();
    if (!m) return;
    // The panel is closed as the page takes its place.
    m->setShowDownloads(false);
    m->go(Route::downloads());
}

void Chrome::updateAll() {
    if (AppModel* m = model()) m->updateAll();
}

void Chrome::checkForUpdates() {
    AppModel* m = model();
    if (!m) return;
    // The catalogue and the installed state are both asked for anew before the Updates page is
    // opened.
    m->loadCatalogue();
    m->rescan();
    m->go(Route::updates());
}

void Chrome::openSettings() {
    if (AppModel* m = model()) m->go(Route::settings());
}

void Chrome::dismissSignIn() {
    // When the model has closed the sheet itself, the dismissal that follows finds it closed and
    // changes nothing.
    if (AppModel* m = model(); m && m->showSignIn()) m->setShowSignIn(false);
}

void Chrome::dismissRemoval() {
    if (AppModel* m = model(); m && m->removal()) m->setRemoval(std::nullopt);
}

}  // namespace ql
