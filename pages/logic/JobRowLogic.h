#pragma once

#include <string>

#include "core/Catalogue.h"
#include "model/Job.h"

namespace ql {

// What one job's row shows, compact in the downloads panel and full size on
// the Downloads page: only sizes differ between the two.
struct JobRowLogic {
    enum class Mark { none, done, failed };

    std::string title;
    // The product's art is shown only while the catalogue still holds it.
    bool hasArt = false;
    std::string detail;
    Mark mark = Mark::none;
    bool finished = false;
    // Finished: the outcome note in the colour token `noteColor`.
    std::string note;
    std::string noteColor;
    // Unfinished: the phase, its percentage and the bar.
    std::string phaseLabel;
    std::string percent;
    double progress = 0;
    bool showTryAgain = false;
    bool showCancel = false;

    static JobRowLogic of(const Job& job, const Product* product);

    // The integer part of `fraction` × 100 and "%".
    static std::string percentText(double fraction);
};

}  // namespace ql
