/*
 * Fills the lists of updates and installed products and the page's other values from one
 * UpdatesView, and forwards the buttons to the model. The chosen tab lives here and not in the
 * model, so compute passes it to the view logic, and changing it rebuilds the page.
 */
#include "pages/UpdatesModel.h"

#include "pages/logic/UpdatesView.h"

namespace ql {

UpdatesModel::UpdatesModel(QObject* parent) : BridgedPage(parent) {}

void UpdatesModel::setTab(const QString& tab) {
    if (tab == tab_) return;
    // Stored before the signal and the refresh, because both lead to code that reads tab_.
    tab_ = tab;
    emit tabChanged();
    refreshView();
}

QVariantMap UpdatesModel::compute(AppModel& model) {
    const UpdatesView v = UpdatesView::make(model, tab_.toStdString());
    QList<QVariantMap> updateRows, installedRows;
    for (const auto& r : v.updates) {
        QVariantMap row = productRow(*model.product(r.id));
        // Adds the update's own fields to the product's common ones, so a list delegate finds both
        // in a single row.
        row.insert({{"installedVersion", q(r.installedVersion)},
                    {"latest", q(r.latest)},
                    {"firstNote", q(r.firstNote)},
                    {"moreNotes", q(r.moreNotes)},
                    {"size", q(r.size)},
                    {"state", q(r.state)},
                    {"phase", q(r.phase)},
                    {"percent", q(r.percent)},
                    {"progress", r.progress}});
        updateRows.push_back(row);
    }
    for (const auto& r : v.installed) {
        QVariantMap row = productRow(*model.product(r.id));
        row.insert({{"formats", q(r.formats)}, {"version", q(r.version)}, {"pill", q(r.pill)}, {"tone", tone(r.tone)}});
        installedRows.push_back(row);
    }
    // Both lists are replaced on each compute, whichever of them the page is showing.
    updates_.setRows(updateRows);
    installed_.setRows(installedRows);
    // Any value other than installed or updates ends up as "upToDate".
    const char* list = v.list == UpdatesView::List::installed ? "installed"
                       : v.list == UpdatesView::List::updates ? "updates"
                                                              : "upToDate";
    return {{"checking", v.checking},
            {"updateAllEnabled", v.updateAllEnabled},
            {"centerAvailable", v.centerAvailable},
            {"centerTitle", q(v.centerTitle)},
            {"centerLine", q(v.centerLine)},
            {"centerButton", q(v.centerButton)},
            {"availableCount", v.availableCount},
            {"installedCount", v.installedCount},
            {"status", q(v.status)},
            {"statusTip", q(v.statusTip)},
            {"list", list},
            {"upToDateText", q(v.upToDateText)}};
}

void UpdatesModel::checkForUpdates() {
    // Passes shared ownership instead of the plain pointer used elsewhere, so the check can hold
    // on to the model after this call returns.
    if (auto m = shared()) UpdatesView::checkForUpdates(m);
}

void UpdatesModel::updateAll() {
    if (auto* m = model()) m->updateAll();
}

void UpdatesModel::update(const QString& id) {
    auto* m = model();
    if (!m) return;
    // An id the model doesn't know is ignored.
    if (const Product* p = m->product(id.toStdString())) m->update(*p);
}

void UpdatesModel::details(const QString& id) {
    if (auto* m = model()) m->open(id.toStdString());
}

void UpdatesModel::act(const QString& action) {
    auto* m = model();
    if (!m) return;
    // Handles just the two actions of the Center card; other names do nothing.
    if (action == "downloadCenterUpdate") m->downloadCenterUpdate();
    else if (action == "checkCenterUpdate") m->checkCenterUpdate(false);
}

}  // namespace ql
