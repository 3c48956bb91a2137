#pragma once

#include <string>
#include <vector>

#include "model/Job.h"

namespace ql {

// The downloads popover: its rows newest first, "Clear" while a job has
// ended, the empty state when there is no job.
struct DownloadsPanelLogic {
    std::vector<std::string> jobIds;
    bool showClear = false;
    bool empty = true;

    static DownloadsPanelLogic of(const std::vector<Job>& jobs);
};

}  // namespace ql
