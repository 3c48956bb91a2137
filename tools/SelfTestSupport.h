#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Installer.h"
#include "engine/JobPhase.h"
#include "tools/SelfTest.h"

namespace ql::SelfTest {

std::string joined(const std::vector<std::string>& parts, std::string_view separator);

inline void ignoreProgress(const JobPhase&, double) {}

// The operation's value, or none when it failed.
template <class F>
auto attempt(F operation) -> std::optional<std::invoke_result_t<F>> {
    try {
        return wait(std::move(operation));
    } catch (...) {
        return std::nullopt;
    }
}

// The operation's error sentence, or empty text when it did not fail.
template <class F>
std::string failureOf(F operation) {
    try {
        wait(std::move(operation));
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The label of every new phase, in the order reported; the installer reports
// from its own threads.
class PhaseLabels {
public:
    Installer::Progress observer();
    std::vector<std::string> labels();

private:
    std::mutex mutex_;
    std::vector<std::string> labels_;
};

}  // namespace ql::SelfTest
