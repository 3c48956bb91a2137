/*
 * Turns the current phase of a job into its fixed label and says whether the job has ended. Both
 * answers depend on `kind_` alone, so a failure's own sentence affects neither.
 */
#include "engine/JobPhase.h"

namespace ql {

std::string_view JobPhase::text() const {
    switch (kind_) {
        case Kind::queued: return "Waiting";
        case Kind::downloading: return "Downloading";
        case Kind::verifying: return "Checking the download";
        case Kind::unpacking: return "Unpacking";
        case Kind::checkingSignature: return "Checking signature";
        case Kind::waitingForPassword: return "Waiting for your Mac password";
        case Kind::installing: return "Installing";
        case Kind::removing: return "Removing";
        case Kind::done: return "Done";
        case Kind::cancelled: return "Cancelled";
        case Kind::failed: return "Failed";
    }
    // Each enumerator returns above, so only a value outside the enum gets here.
    return "";
}

bool JobPhase::finished() const {
    return kind_ == Kind::done || kind_ == Kind::cancelled || kind_ == Kind::failed;
}

}  // namespace ql
