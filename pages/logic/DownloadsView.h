#pragma once

#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// What the Downloads page shows: the whole queue newest first, its two
// buttons and the card on how a download is checked.
struct DownloadsView {
    struct Step {
        std::string number;
        std::string text;
        bool operator==(const Step&) const = default;
    };

    bool cancelAllShown = false;
    bool clearEnabled = false;
    // Job ids, newest first; empty shows the empty card.
    std::vector<std::string> jobs;
    std::vector<Step> steps;
    std::string source;
    std::string folder;

    static DownloadsView make(const AppModel& model, const std::string& server, const std::string& home);
    static DownloadsView make(AppModel& model);

    // The second step's sentence, with or without a required team.
    static std::string signatureStep(bool teamRequired);
    // The source line: the server base without "https://", or the local roots' label.
    static std::string sourceText(const std::string& server);
    // Cancels every active job as the list stands at the press, in queue order.
    static void cancelAll(AppModel& model);
};

}  // namespace ql
