// A child process that runs one install through the model's queue and says
// each phase on standard output as it begins, so that a test can kill it
// with SIGKILL at a chosen phase.
//
//   ql_job_child <user root> <system root> <product> <scope> <format>...

#include <cstdio>
#include <string>

#include "core/Task.h"
#include "model/AppModel.h"
#include "platform/DirectRunner.h"

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    auto model = ql::AppModel::create();
    model->setServer("");
    model->start(false);
    model->installRoot = argv[1];
    model->systemRoot = argv[2];
    model->runnerOverride = std::make_shared<ql::DirectRunner>();
    const auto* product = model->product(argv[3]);
    if (!product) return 2;
    const auto scope = ql::InstalledBundle::Scope::fromRaw(argv[4]);
    std::vector<ql::Format> formats;
    for (int i = 5; i < argc; ++i)
        if (auto f = ql::Format::fromRaw(argv[i])) formats.push_back(*f);
    std::string said;
    model->objectWillChange.subscribe([&] {
        model->queue().post([&] {
            if (model->jobs().empty()) return;
            const std::string text(model->jobs().back().phase.text());
            if (text == said) return;
            said = text;
            std::printf("phase %s\n", text.c_str());
            std::fflush(stdout);
        });
    });
    model->install(*product, formats, std::nullopt, scope);
    ql::wait(model->whenIdle(), model->queue());
    model->queue().runPending();
    return model->jobs().back().phase == ql::JobPhase::done() ? 0 : 1;
}
