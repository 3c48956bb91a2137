/*
 * Presents the settings as one map and writes each control's change straight to the model. Most
 * setters follow the same path: write if there is a model, then refreshView, so that the control
 * shows what the model now holds. The cache size is the one value kept here: shown reads it,
 * clearCache replaces it, and compute passes it to SettingsView.
 */
#include "pages/SettingsModel.h"

#include <QUrl>

#include "pages/logic/SettingsView.h"

namespace ql {

namespace {

// Shared by the scope and appearance choices, which have the same value, label and on fields.
QVariantList options(const std::vector<SettingsView::Option>& list) {
    QVariantList out;
    for (const auto& o : list)
        out.push_back(QVariantMap{{"value", BridgedPage::q(o.value)}, {"label", BridgedPage::q(o.label)},
                                  {"on", o.on}});
    return out;
}

}  // namespace

// Reads the size when the page is shown, so compute can run on every change without asking the
// cache again. Growth of the cache after that is not seen until this runs again.
void SettingsModel::shown(AppModel& model) { cacheBytes_ = model.cache().bytes(); }

// Every write shows its outcome at once, so a switch that was turned shows
// the model's value again (the real login-item state after a refusal).
QVariantMap SettingsModel::compute(AppModel& model) {
    const SettingsView v = SettingsView::make(model, cacheBytes_);
    QVariantList folders, formats;
    for (const auto& f : v.folders)
        folders.push_back(QVariantMap{{"title", q(f.title)}, {"subtitle", q(f.subtitle)}, {"path", q(f.path)}});
    for (const auto& f : v.formats)
        formats.push_back(QVariantMap{{"format", q(f.format.rawValue())}, {"label", q(f.label)}, {"checked", f.checked}});
    return {{"scopes", options(v.scopes)},
            {"installForSubtitle", q(v.installForSubtitle)},
            {"folders", folders},
            {"formats", formats},
            {"cacheSubtitle", q(v.cacheSubtitle)},
            {"downloadFolder", q(v.downloadFolder)},
            {"clearEnabled", v.clearEnabled},
            {"keepDownloads", v.keepDownloads},
            {"checkUpdatesOnLaunch", v.checkUpdatesOnLaunch},
            {"notifyUpdates", v.notifyUpdates},
            {"centerTitle", q(v.centerTitle)},
            {"centerSubtitle", q(v.centerSubtitle)},
            {"centerButton", q(v.centerButton)},
            {"openAtLogin", v.openAtLogin},
            {"appearances", options(v.appearances)},
            {"accountSubtitle", q(v.accountSubtitle)},
            {"accountButton", q(v.accountButton)},
            {"developer", v.developer},
            {"serverSubtitle", q(v.serverSubtitle)},
            {"server", q(v.server)}};
}

void SettingsModel::setScope(const QString& value) {
    if (auto* m = model()) SettingsView::setScope(*m, value.toStdString());
    // Runs even when nothing was written, which puts the control back to the stored value.
    refreshView();
}

void SettingsModel::setAppearance(const QString& value) {
    if (auto* m = model()) SettingsView::setAppearance(*m, value.toStdString());
    refreshView();
}

void SettingsModel::setFormat(const QString& format, bool on) {
    const auto f = Format::fromRaw(format.toStdString());
    // An unknown format name writes nothing, but the refresh still resets the checkbox.
    if (auto* m = model(); m && f) SettingsView::setFormat(*m, *f, on);
    refreshView();
}

void SettingsModel::setKeepDownloads(bool on) {
    if (auto* m = model()) SettingsView::setKeepDownloads(*m, on);
    refreshView();
}

void SettingsModel::setCheckUpdatesOnLaunch(bool on) {
    if (auto* m = model()) SettingsView::setCheckUpdatesOnLaunch(*m, on);
    refreshView();
}

void SettingsModel::setNotifyUpdates(bool on) {
    if (auto* m = model()) SettingsView::setNotifyUpdates(*m, on);
    refreshView();
}

void SettingsModel::setOpenAtLogin(bool on) {
    // The switch afterwards shows the model's openAtLogin, which need not equal the value asked
    // for.
    if (auto* m = model()) m->setOpenAtLogin(on);
    refreshView();
}

void SettingsModel::chooseFolder() {
    // No refresh is requested here, unlike in the setters above.
    if (auto* m = model()) SettingsView::chooseDownloadFolder(*m);
}

void SettingsModel::clearCache() {
    // The returned size must be stored before the refresh, since compute takes the subtitle and
    // the button state from cacheBytes_.
    if (auto* m = model()) cacheBytes_ = SettingsView::clearCache(*m);
    refreshView();
}

void SettingsModel::act(const QString& action) {
    auto* m = model();
    if (!m) return;
    // The names must match the action strings sent by the page; an unknown one does nothing.
    if (action == "downloadCenterUpdate") m->downloadCenterUpdate();
    else if (action == "checkCenterUpdate") m->checkCenterUpdate(false);
    else if (action == "signOut") m->signOut();
    else if (action == "signIn") m->startSignIn(true);
    else if (action == "exportDiagnostics") m->exportDiagnostics();
}

}  // namespace ql
