#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ql::Shell {

struct Result {
    // The tool's exit status (128 + the signal when a signal ended it), or -1
    // when it could not be started.
    int32_t status = -1;
    // Standard output and standard error as written, interleaved, with what
    // is not UTF-8 replaced by U+FFFD; the start error's text when it could
    // not be started.
    std::string out;
    // A stop request ended the tool (with a signal) before it ended by itself.
    bool stopped = false;
};

// Runs the tool at `path` with `arguments` (no shell in between) and blocks
// until it has ended. Never throws.
Result run(const std::string& path, const std::vector<std::string>& arguments);

// The same, and a stop request ends the tool: SIGTERM, then SIGKILL when it
// has not ended two seconds later. A tool that can no longer be signalled
// (it became another user's) is waited for.
Result run(const std::string& path, const std::vector<std::string>& arguments, std::stop_token stop);

// The text without white space and line breaks at either end.
std::string trimmed(std::string_view text);

}  // namespace ql::Shell
