#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ql {

// The running applications, each with its bundle identifier when it has one.
class Workspace {
public:
    struct RunningApp {
        std::optional<std::string> bundleId;
    };

    virtual ~Workspace() = default;
    virtual std::vector<RunningApp> runningApplications() const = 0;

    // The system's list: on Linux a /proc scan, process names mapped to the
    // identifiers the music hosts carry on macOS.
    static const Workspace& shared();
};

// Linux processes under /proc (or another folder, for tests), in pid order.
class ProcWorkspace : public Workspace {
public:
    explicit ProcWorkspace(std::string procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<RunningApp> runningApplications() const override;

    // The identifier of a process by its executable's file name; none for
    // anything that is not a known music host.
    static std::optional<std::string> identifierFor(const std::string& executableName);

private:
    std::string procRoot_;
};

}  // namespace ql
