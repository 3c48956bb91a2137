/*
 * Turns the model's jobs into list rows and page flags. On each refresh compute() takes the order
 * of the jobs from DownloadsView, looks up each job and its product, and fills jobs_ before it
 * returns the map that becomes view. The list is therefore up to date by the time stateChanged
 * goes out. The page's actions pass straight to the model or DownloadsView and do nothing without
 * a bridge.
 */
#include "pages/DownloadsModel.h"

#include "pages/logic/DownloadsView.h"
#include "pages/logic/ManageText.h"

namespace ql {

DownloadsModel::DownloadsModel(QObject* parent) : BridgedPage(parent) {}

QVariantMap DownloadsModel::compute(AppModel& model) {
    const DownloadsView v = DownloadsView::make(model);
    QList<QVariantMap> rows;
    for (const std::string& id : v.jobs) {
        const auto& all = model.jobs();
        const auto job = std::find_if(all.begin(), all.end(), [&](const Job& j) { return j.id == id; });
        const Product* p = model.product(job->productId);
        // A job whose product is unknown shows the product id as its name and has no category or
        // art keys.
        QVariantMap row = p ? productRow(*p) : QVariantMap{{"name", q(job->productId)}};
        // The kind comes first, then a badge for each format, then the scope, so a job with two
        // formats gives four parts joined by dots.
        std::vector<std::string> line{std::string(job->kind.rawValue())};
        for (Format f : job->formats) line.emplace_back(f.badge());
        line.emplace_back(job->scope.label());
        // The insert replaces the product's id with the job's. Two jobs for the same product thus
        // keep separate ids in the list.
        row.insert({{"id", q(job->id)},
                    {"line", q(ManageText::join(line, " \u00B7 "))},
                    {"phase", q(job->phase.text())},
                    {"percent", q(ManageText::percent(job->progress))},
                    {"progress", job->progress},
                    {"finished", job->phase.finished()},
                    {"done", job->phase == JobPhase::done()},
                    {"canRetry", job->phase.finished() && job->phase != JobPhase::done()},
                    {"canCancel", !job->phase.finished() && job->phase != JobPhase::waitingForPassword()},
                    {"note", q(job->note)}});
        rows.push_back(row);
    }
    jobs_.setRows(rows);
    QVariantList steps;
    for (const auto& s : v.steps) steps.push_back(QVariantMap{{"number", q(s.number)}, {"text", q(s.text)}});
    // The flags and texts travel in the view map, while the rows go through jobs_ and are not
    // repeated here; "empty" tells QML whether there are any.
    return {{"cancelAllShown", v.cancelAllShown},
            {"clearEnabled", v.clearEnabled},
            {"empty", v.jobs.empty()},
            {"steps", steps},
            {"source", q(v.source)},
            {"folder", q(v.folder)}};
}

void DownloadsModel::cancelAll() {
    if (auto* m = model()) DownloadsView::cancelAll(*m);
}

void DownloadsModel::clearFinished() {
    if (auto* m = model()) m->clearFinished();
}

void DownloadsModel::openLibrary() {
    if (auto* m = model()) m->go(Route::library());
}

}  // namespace ql
