#pragma once

// A model on virtual time with a fake desktop, in a private Center folder,
// cache and shared folder, with no server unless a test sets one.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "FakePlatform.h"
#include "TestEnv.h"
#include "core/Clock.h"
#include "core/MainQueue.h"
#include "core/Scheduler.h"
#include "model/AppModel.h"

namespace ql {

// Reaches the queue's private reports, so tests can play a worker's part.
struct AppModelTestAccess {
    static void set(AppModel& m, const std::string& id, const JobPhase& phase, double fraction) {
        m.set(id, phase, fraction);
    }
    static void finish(AppModel& m, const std::string& id, const std::optional<Installer::Result>& result,
                       const std::optional<std::string>& error, bool cancelled) {
        std::optional<FailureNote> failure;
        if (error) failure = FailureNote{*error, *error};
        m.finish(id, result, failure, cancelled);
    }
    static void setConsent(AppModel& m, ConsentText text) { m.setConsent(std::move(text)); }
    static bool hasTask(const AppModel& m, const std::string& id) { return m.tasks_.count(id) > 0; }
    static void setCenterUpdate(AppModel& m, CenterUpdate update) { m.assign(m.centerUpdate_, std::optional(update)); }
};

namespace test {

class ModelFixture : public ::testing::Test {
protected:
    TempDir dirs;
    ScopedEnv centerDir{"QL_CENTER_DIR", (dirs / "center").string()};
    ScopedEnv cacheDir{"QL_CENTER_CACHE", (dirs / "cache").string()};
    ScopedEnv sharedDir{"QL_SHARED_DIR", (dirs / "shared").string()};
    ScopedEnv server{"QL_CENTER_SERVER", std::nullopt};
    ScopedEnv serverUrl{"QL_SERVER_URL", std::nullopt};
    ScopedEnv userRoot{"QL_CENTER_USER_ROOT", std::nullopt};
    ScopedEnv systemRootEnv{"QL_CENTER_SYSTEM_ROOT", std::nullopt};

    MainQueue queue;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<Scheduler> scheduler = std::make_shared<Scheduler>(queue, clock);
    // Wall time moves with the virtual clock.
    Date wallBase = std::chrono::sys_days(std::chrono::year{2026} / 12 / 1);
    Date wallNow() const {
        return wallBase + std::chrono::duration_cast<Date::duration>(clock->now().time_since_epoch());
    }
    std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();

    std::shared_ptr<AppModel> makeModel() {
        AppModel::Environment env;
        env.queue = queue;
        env.scheduler = scheduler;
        env.now = [this] { return wallNow(); };
        env.platform = platform;
        env.machine = "test-machine";
        return AppModel::create(env);
    }

    // Moves both clocks on, firing timers on the way.
    void advance(std::chrono::milliseconds d) { scheduler->advance(d); }

    template <class T>
    T await(const Task<T>& task) {
        return ql::wait(task, queue);
    }

    void pump() {
        while (queue.runPending() > 0) {
        }
    }
};

}  // namespace test
}  // namespace ql
