// Every route of the main window visited again and again, off-screen at
// 1400 x 880: one round opens each page once (the product page of the first
// shipped product among them) through the chrome as the sidebar does, waits
// for the frame that shows it, and ends back on the home page. The resident
// memory (VmRSS) after each of 20 rounds, measured against the memory after
// the first round in the same run: once each page has been built once, going
// round again must not make the process grow. Each run is a process of its
// own; every run gives one ratio.
//
//   RouteBench [--pairs=3] [--rounds=20] [--dir=PATH]

#include <QQuickItem>

#include <algorithm>

#include "WindowChild.h"
#include "shell/app/Chrome.h"

namespace {

using namespace ql::bench;

constexpr double kFlatGoal = 1.10;

// One round of routes; it starts and ends on the home page.
std::vector<QString> routes(const ql::AppModel& model) {
    std::vector<QString> out{"library", "updates", "downloads", "presets", "packs",
                             "support", "account", "settings", "search"};
    if (!model.products().empty()) out.push_back("product:" + QString::fromStdString(model.products().front().id));
    out.push_back("home");
    return out;
}

[[noreturn]] void visitsChild(int& argc, char** argv, int rounds) {
    MainWindowRun run = startMainWindow(argc, argv);
    if (!run.frames->waitPast(0, 60000)) failChild("no first frame");
    run.frames->settle();
    QQuickItem* rootView = run.window->contentItem()->childItems().value(0);
    auto* chrome = rootView ? rootView->property("chrome").value<ql::Chrome*>() : nullptr;
    if (!chrome) failChild("the window has no chrome");

    std::string report = "rss-kib=";
    for (int round = 0; round < rounds; ++round) {
        for (const QString& route : routes(*run.model)) {
            const QString before = rootView->property("shownKey").toString();
            chrome->go(route);
            if (!FrameWatch::waitUntil([&] { return rootView->property("shownKey").toString() != before; }))
                failChild("the window did not follow the route " + route.toStdString());
            const int seen = run.frames->count();
            if (!run.frames->waitPast(seen)) failChild("no frame showed " + route.toStdString());
            // What the page starts just after its first frame (images, a first tick) belongs to the visit.
            run.frames->settle(30, 500);
        }
        report += (round ? "," : "") + std::to_string(statusKiB(procStatus(), "VmRSS"));
    }
    finishChild(report);
}

std::vector<double> listed(const std::string& report, const std::string& key) {
    std::vector<double> out;
    const size_t at = report.find(key + "=");
    if (at == std::string::npos) return out;
    const char* p = report.c_str() + at + key.size() + 1;
    while (true) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (end == p) break;
        out.push_back(v);
        if (*end != ',') break;
        p = end + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string roundsText = argument(argc, argv, "rounds");
    const int rounds = roundsText.empty() ? 20 : std::max(2, std::stoi(roundsText));
    if (const std::string mode = argument(argc, argv, "child"); !mode.empty()) {
        limitChild(600);
        if (mode == "visits") visitsChild(argc, argv, rounds);
        failChild("unknown child mode " + mode);
    }
    int out = 1;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--rounds=", 0) != 0) argv[out++] = argv[i];
    argc = out;
    argv[argc] = nullptr;

    const int runs = takePairs(argc, argv, 3);
    const Options options = takeOptions(argc, argv);
    prepareChildHome(options.dir / "route-bench-home");

    std::vector<double> firstMiB, lastMiB, worst, last;
    for (int i = 0; i < runs; ++i) {
        const std::string report = runChild("visits", {"--rounds=" + std::to_string(rounds)});
        const std::vector<double> rss = listed(report, "rss-kib");
        if (rss.size() != static_cast<size_t>(rounds)) return 1;
        if (i == 0) {
            std::printf("VmRSS after each round of the first run, MiB:");
            for (double kib : rss) std::printf(" %.1f", kib / 1024);
            std::printf("\n");
        }
        firstMiB.push_back(rss.front() / 1024);
        lastMiB.push_back(rss.back() / 1024);
        worst.push_back(*std::max_element(rss.begin() + 1, rss.end()) / rss.front());
        last.push_back(rss.back() / rss.front());
    }

    std::printf("Every route visited %d times, off-screen at 1400 x 880, each run its own process:\n", rounds);
    printSpread("VmRSS after the first round", firstMiB, "MiB");
    printSpread("VmRSS after the last round", lastMiB, "MiB");
    printSpread("VmRSS after the last round / after the first", last, "", "runs");
    printRatio("highest VmRSS after a later round / after the first", worst, kFlatGoal, true);
    return 0;
}
