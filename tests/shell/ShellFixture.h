#pragma once

// A model with the shipped catalogue, on virtual time with a fake desktop,
// for the chrome's view logic: installed products and jobs are set directly.

#include "tests/model/ModelFixture.h"

namespace ql::test {

class ShellFixture : public ModelFixture {
protected:
    std::shared_ptr<AppModel> model = [this] {
        auto m = makeModel();
        m->setServer("");
        m->start(false);
        m->setInstalled({});
        return m;
    }();

    // The product installed for the user at `version` in VST3.
    void installed(const std::string& id, const std::string& version) {
        auto map = model->installed();
        InstalledBundle b{"/x/" + id + ".vst3", "com.quellon." + id, version, Format::vst3,
                          InstalledBundle::Scope::user};
        map[id] = InstalledProduct{{b}};
        model->setInstalled(std::move(map));
    }
    static Job job(const std::string& product, JobPhase phase, double progress = 0) {
        Job j = Job::make(product, Job::Kind::install, {Format::vst3, Format::au}, InstalledBundle::Scope::user, Date{});
        j.phase = std::move(phase);
        j.progress = progress;
        return j;
    }
    const std::string& latest(const std::string& id) const { return model->product(id)->latest; }
};

}  // namespace ql::test
