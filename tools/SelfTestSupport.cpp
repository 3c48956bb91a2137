/*
 * Joins strings for messages and records the phases of an installer job so that checks can read
 * them afterwards.
 */
#include "tools/SelfTestSupport.h"

namespace ql::SelfTest {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The callback points back to this object, which must outlive the job. Only repeats in a row are
// dropped: A, A, B, A is kept as A, B, A.
Installer::Progress PhaseLabels::observer() {
    return [this](const JobPhase& phase, double) {
        std::lock_guard lock(mutex_);
        std::string label(phase.text());
        if (labels_.empty() || labels_.back() != label) labels_.push_back(std::move(label));
    };
}

std::vector<std::string> PhaseLabels::labels() {
    std::lock_guard lock(mutex_);
    return labels_;
}

}  // namespace ql::SelfTest
