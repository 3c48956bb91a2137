#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/Catalogue.h"
#include "core/Task.h"
#include "tools/LogMark.h"

namespace ql::SelfTest {

// Checks recorded so far in this process; only the initial thread touches them.
extern int64_t passes;
extern int64_t failures;

// Writes one line that is not a check (a header, a note) and flushes it.
void say(std::string_view line);

// Records one check and prints its line at once: "PASS" or "FAIL", two
// spaces, the name, and " — " with the detail when the detail is not empty.
// The detail is worked out only while the line is written.
void check(bool ok, std::string_view name, const std::function<std::string()>& detail = {});

// The whole self-test: scratch folder, header, the checks on this computer,
// the flows against the mock unless QL_CENTER_SKIP_MOCK is present, the
// summary. Returns 0 when nothing failed, else 1.
int32_t run();

// The flows against the local mock service, given the scratch folder, the
// catalogue the local checks loaded and where the log stood at the start.
void flows(const std::filesystem::path& scratch, const Catalogue& catalogue, const LogMark& logStart);

// The scratch folder the run uses when QL_CENTER_SCRATCH is unset or empty:
// a private folder under the user's cache folder.
std::filesystem::path defaultScratch();

// Why the run must not empty `scratch` (the root, the home folder or a
// folder above it, a link, something that is not a folder), or none.
std::optional<std::string> scratchRefusal(const std::filesystem::path& scratch);

// Runs `operation` on a worker thread and blocks this thread (turning the
// main queue) until it ends; returns its value or rethrows its error.
template <class F>
auto wait(F operation) {
    using T = std::invoke_result_t<F>;
    return ql::wait(Task<T>::run([op = std::move(operation)](std::stop_token) mutable { return op(); }));
}

}  // namespace ql::SelfTest
