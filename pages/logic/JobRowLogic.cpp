/*
 * Turns one job into the texts and flags of its row, split by whether the job has finished. A
 * finished row carries the outcome note, an unfinished one the phase and progress; the fields of
 * the other half keep their defaults.
 */
#include "pages/logic/JobRowLogic.h"

#include <cmath>

namespace ql {

namespace {

constexpr std::string_view separator = " \u00B7 ";

}  // namespace

std::string JobRowLogic::percentText(double fraction) {
    // Infinity and NaN have no integer value to convert to, so they read as 0%.
    if (!std::isfinite(fraction)) fraction = 0;
    // Truncation keeps 0.999 at "99%", so "100%" does not show early.
    return std::to_string(static_cast<long long>(std::trunc(fraction * 100))) + "%";
}

JobRowLogic JobRowLogic::of(const Job& job, const Product* product) {
    JobRowLogic row;
    // A product gone from the catalogue leaves its id as the title.
    row.title = product ? product->name : job.productId;
    row.hasArt = product != nullptr;

    row.detail = std::string(job.kind.rawValue());
    for (const Format& f : job.formats) row.detail += std::string(separator) + std::string(f.badge());
    row.detail += std::string(separator) + std::string(job.scope.label());

    using K = JobPhase::Kind;
    const K kind = job.phase.kind();
    row.finished = job.phase.finished();
    row.mark = kind == K::done ? Mark::done : kind == K::failed ? Mark::failed : Mark::none;
    // Any finish other than done offers another try, not just a failure.
    row.showTryAgain = row.finished && kind != K::done;
    // There is no cancel button while the password is awaited.
    row.showCancel = !row.finished && kind != K::waitingForPassword;
    if (row.finished) {
        row.note = job.note;
        row.noteColor = kind == K::failed ? "bad" : "ink2";
    } else {
        row.phaseLabel = std::string(job.phase.text());
        row.percent = percentText(job.progress);
        row.progress = job.progress;
    }
    return row;
}

}  // namespace ql
