#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Task.h"

namespace ql::CLI {

// Lists the installed products; returns the exit status.
int32_t scan();

// Installs (or with `remove`, uninstalls) one product for the current user
// from the local download folders; `formats` and `root` are the raw option
// values. Returns the exit status.
int32_t install(const std::string& id, const std::optional<std::string>& formats,
                const std::optional<std::string>& root, bool remove);

// Runs `operation` on a worker thread and waits for it, keeping the main
// queue turning; returns its value or rethrows its error.
template <class F>
auto wait(F operation) {
    using T = std::invoke_result_t<F>;
    return ql::wait(Task<T>::run([op = std::move(operation)](std::stop_token) mutable { return op(); }));
}

}  // namespace ql::CLI
