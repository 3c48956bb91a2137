/*
 * Builds the popover's state in one backward walk over the jobs, so the last in the list comes
 * first.
 */
#include "shell/logic/DownloadsPanelLogic.h"

namespace ql {

DownloadsPanelLogic DownloadsPanelLogic::of(const std::vector<Job>& jobs) {
    DownloadsPanelLogic p;
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) {
        p.jobIds.push_back(it->id);
        if (it->phase.finished()) p.showClear = true;
    }
    p.empty = jobs.empty();
    return p;
}

}  // namespace ql
