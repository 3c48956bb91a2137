/*
 * Chooses what the process does from its command line. Fonts are registered first, so they are in
 * place whichever mode follows. The arguments are then copied into strings and tested mode by mode
 * in a fixed order, and the first match returns before later options are looked at. When no mode
 * matches, the windowed app gets the untouched `argc` and `argv`.
 */
#include "app/Main.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/AppResources.h"
#include "platform/FontRegistry.h"
#include "shell/CLI.h"
#include "shell/app/App.h"
#include "tools/SelfTest.h"
#include "tools/SelfTestRealHome.h"
#include "tools/shots/ShotsRun.h"

namespace ql::Main {

namespace {

void registerBundledFonts() {
    if (auto folder = AppResources::find("fonts")) FontRegistry::registerFolder(*folder);
}

}  // namespace

int main(int argc, char** argv) {
    registerBundledFonts();
    const std::vector<std::string> args(argv, argv + argc);
    auto has = [&](const char* option) {
        for (const auto& a : args)
            if (a == option) return true;
        return false;
    };
    // The element after the first occurrence, taken unchanged.
    auto arg = [&](const char* option) -> std::optional<std::string> {
        for (size_t i = 0; i < args.size(); ++i)
            if (args[i] == option) return i + 1 < args.size() ? std::optional(args[i + 1]) : std::nullopt;
        return std::nullopt;
    };

    if (has("--selftest-real-home")) return SelfTest::realHome();
    if (has("--selftest")) return SelfTest::run();
    // An option standing last has no value, so a trailing `--shots` yields nothing and the checks
    // below go on.
    if (const auto dir = arg("--shots")) {
        Shots::run(*dir);
        return 0;
    }
    if (has("--scan")) return CLI::scan();

    std::optional<std::string> id = arg("--install");
    bool remove = false;
    // With both options present `--install` wins: `--install a --uninstall b` gives id `a` and
    // leaves `remove` false.
    if (!id) {
        id = arg("--uninstall");
        remove = id.has_value();
    }
    if (id) return CLI::install(*id, arg("--formats"), arg("--root"), remove);

    // A link of the desktop entry comes as the one argument after "--".
    std::optional<std::string> link = arg("--");
    return App::run(argc, argv, link);
}

}  // namespace ql::Main
