#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Format.h"
#include "core/IsoDate.h"
#include "engine/InstalledBundle.h"
#include "engine/Installer.h"
#include "engine/JobPhase.h"

namespace ql {

// One install, update, repair or removal in the model's queue; it stays in
// the list with its outcome once it has ended.
struct Job {
    class Kind {
    public:
        enum Value : uint8_t { install, update, repair, remove };

        constexpr Kind(Value v) : value_(v) {}
        constexpr operator Value() const { return value_; }

        // The word shown in the job row and written in the log.
        std::string_view rawValue() const;
        // Exactly one of the four words, case-sensitive.
        static std::optional<Kind> fromRaw(std::string_view raw);

    private:
        Value value_;
    };

    std::string id;
    std::string productId;
    Kind kind = Kind::install;
    std::vector<Format> formats;
    InstalledBundle::Scope scope = InstalledBundle::Scope::user;
    std::optional<Installer::RemovalPlan> plan;
    bool removePresets = false;
    JobPhase phase = JobPhase::queued();
    double progress = 0;
    Date started{};
    std::optional<Date> finished;
    std::string note;

    // A fresh identifier, queued, started at `now`.
    static Job make(std::string productId, Kind kind, std::vector<Format> formats, InstalledBundle::Scope scope,
                    Date now);

    bool operator==(const Job&) const = default;
};

}  // namespace ql
