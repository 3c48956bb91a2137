#pragma once

// A model with the shipped catalogue on virtual time, in which tests stage
// installed products and jobs directly.

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "model/ModelFixture.h"

namespace ql::test {

class CatalogueFixture : public ModelFixture {
public:
    std::shared_ptr<AppModel> m;

    void SetUp() override {
        m = makeModel();
        m->start(false);
        ASSERT_FALSE(m->products().empty());
    }
    // Lets the jobs a test queued run to their end (they fail fast: there is no server).
    void awaitJobs() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        auto running = [this] {
            return std::any_of(m->jobs().begin(), m->jobs().end(),
                               [this](const Job& j) { return !j.phase.finished() && AppModelTestAccess::hasTask(*m, j.id); });
        };
        while (running() && std::chrono::steady_clock::now() < until) {
            pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    const Product& product(const std::string& id) {
        const Product* p = m->product(id);
        if (!p) throw std::runtime_error("no product " + id);
        return *p;
    }
    static InstalledBundle bundle(const std::string& path, const std::string& version, Format f,
                                  InstalledBundle::Scope scope = InstalledBundle::Scope::user) {
        return InstalledBundle{path, "com.quellon.test", version, f, scope};
    }
    // Installs `id` at `version` in the given formats for the user.
    void install(const std::string& id, const std::string& version, std::vector<Format> formats = {Format::vst3, Format::au}) {
        auto map = m->installed();
        InstalledProduct ip;
        for (Format f : formats)
            ip.bundles.push_back(bundle("/home/u/Library/" + id + "." + std::string(f.ext()), version, f));
        map[id] = ip;
        m->setInstalled(std::move(map));
    }
    void installBundles(const std::string& id, std::vector<InstalledBundle> bundles) {
        auto map = m->installed();
        map[id] = InstalledProduct{std::move(bundles)};
        m->setInstalled(std::move(map));
    }
    // A job of `id` in `phase` at `progress`.
    Job stageJob(const std::string& id, JobPhase phase, double progress = 0) {
        Job j = Job::make(id, Job::Kind::install, {Format::vst3}, InstalledBundle::Scope::user, wallNow());
        j.phase = std::move(phase);
        j.progress = progress;
        auto jobs = m->jobs();
        jobs.push_back(j);
        m->setJobs(std::move(jobs));
        return j;
    }
    // A version above the catalogue's latest is up to date; "0.1" is old.
    static constexpr const char* old = "0.1";
};

}  // namespace ql::test
