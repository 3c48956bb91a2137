#pragma once

#include <string>
#include <string_view>

namespace ql {

// Where one install, update, repair or removal stands. Only `failed`
// carries a value: the sentence the job failed with.
class JobPhase {
public:
    enum class Kind {
        queued,
        downloading,
        verifying,
        unpacking,
        checkingSignature,
        waitingForPassword,
        installing,
        removing,
        done,
        cancelled,
        failed,
    };

    static JobPhase queued() { return JobPhase(Kind::queued); }
    static JobPhase downloading() { return JobPhase(Kind::downloading); }
    static JobPhase verifying() { return JobPhase(Kind::verifying); }
    static JobPhase unpacking() { return JobPhase(Kind::unpacking); }
    static JobPhase checkingSignature() { return JobPhase(Kind::checkingSignature); }
    static JobPhase waitingForPassword() { return JobPhase(Kind::waitingForPassword); }
    static JobPhase installing() { return JobPhase(Kind::installing); }
    static JobPhase removing() { return JobPhase(Kind::removing); }
    static JobPhase done() { return JobPhase(Kind::done); }
    static JobPhase cancelled() { return JobPhase(Kind::cancelled); }
    static JobPhase failed(std::string sentence) { return JobPhase(Kind::failed, std::move(sentence)); }

    Kind kind() const { return kind_; }
    // The failure sentence of `failed`; empty for every other phase.
    const std::string& sentence() const { return sentence_; }

    // The label shown next to a job; for `failed` it leaves the sentence out.
    std::string_view text() const;
    // The job has ended: done, cancelled or failed.
    bool finished() const;

    bool operator==(const JobPhase& other) const = default;

private:
    explicit JobPhase(Kind kind, std::string sentence = {}) : kind_(kind), sentence_(std::move(sentence)) {}

    Kind kind_;
    std::string sentence_;
};

}  // namespace ql
