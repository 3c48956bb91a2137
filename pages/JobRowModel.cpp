/*
 * Follows one job of the model by its id and acts on it. A refresh finds the job, passes it with
 * its product through JobRowLogic and copies the result into fields that the getters return. The
 * actions find the job anew, so they do nothing once it has left the list.
 */
#include "pages/JobRowModel.h"

#include "pages/logic/JobRowLogic.h"

namespace ql {

void JobRowModel::setJobId(const QString& id) {
    if (jobId_ == id) return;
    jobId_ = id;
    // Sent before the refresh, so a handler called directly by this signal still reads the former
    // job's values; stateChanged follows with the new ones.
    emit jobIdChanged();
    refreshView();
}

const Job* JobRowModel::job() const {
    const AppModel* m = model();
    if (!m) return nullptr;
    const std::string id = jobId_.toStdString();
    for (const Job& j : m->jobs())
        if (j.id == id) return &j;
    return nullptr;
}

void JobRowModel::recompute(AppModel& m) {
    const Job* j = job();
    found_ = j != nullptr;
    // With no match only found_ changes, and the other fields keep the values of the last job
    // found.
    if (j) {
        const Product* p = m.product(j->productId);
        const JobRowLogic row = JobRowLogic::of(*j, p);
        title_ = q(row.title);
        hasArt_ = row.hasArt;
        productName_ = p ? q(p->name) : QString();
        category_ = p ? q(p->category) : QString();
        // Empty both when the product is unknown and when it has no card art.
        cardArt_ = p && p->art.card ? q(*p->art.card) : QString();
        detail_ = q(row.detail);
        mark_ = row.mark == JobRowLogic::Mark::done     ? QStringLiteral("done")
                : row.mark == JobRowLogic::Mark::failed ? QStringLiteral("failed")
                                                        : QStringLiteral("none");
        finished_ = row.finished;
        note_ = q(row.note);
        noteColor_ = q(row.noteColor);
        phaseLabel_ = q(row.phaseLabel);
        percent_ = q(row.percent);
        progress_ = row.progress;
        showTryAgain_ = row.showTryAgain;
        showCancel_ = row.showCancel;
    }
}

void JobRowModel::retry() {
    // A copy: the model may change its job list while it acts.
    if (const Job* j = job()) {
        // The pointer leads into the model's own list, so it could dangle during the call if that
        // list were changed.
        const Job copy = *j;
        model()->retry(copy);
    }
}

void JobRowModel::cancel() {
    if (const Job* j = job()) {
        const Job copy = *j;
        model()->cancel(copy);
    }
}

}  // namespace ql
