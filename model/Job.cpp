/*
 * Builds new jobs and converts a job's kind to and from its word.
 */
#include "model/Job.h"

#include "core/Uuid.h"

namespace ql {

std::string_view Job::Kind::rawValue() const {
    switch (value_) {
        case install: return "Install";
        case update: return "Update";
        case repair: return "Repair";
        case remove: return "Remove";
    }
    // Reached only by a value outside the four enumerators, such as one cast from an integer.
    return "";
}

// Compares against rawValue(), so the words are spelled in one place and both directions agree:
// "Update" gives `update`, "update" gives none.
std::optional<Job::Kind> Job::Kind::fromRaw(std::string_view raw) {
    for (Kind k : {install, update, repair, remove})
        if (k.rawValue() == raw) return k;
    return std::nullopt;
}

// Fields not set here keep the defaults of the struct: no plan, presets kept, phase queued,
// progress 0.
Job Job::make(std::string productId, Kind kind, std::vector<Format> formats, InstalledBundle::Scope scope, Date now) {
    Job job;
    job.id = Uuid::make();
    job.productId = std::move(productId);
    job.kind = kind;
    job.formats = std::move(formats);
    job.scope = scope;
    job.started = now;
    return job;
}

}  // namespace ql
