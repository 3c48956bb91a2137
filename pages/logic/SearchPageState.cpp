/*
 * Runs the model's current query and keeps the matching product ids with a sentence counting them.
 * The results are filled first because the subtitle takes its number from them.
 */
#include "pages/logic/SearchPageState.h"

namespace ql {

std::string SearchPageState::subtitleFor(size_t count, const std::string& query) {
    // The text exactly as typed, spaces and case kept.
    if (count == 0) return "Nothing in the catalogue matches \u201C" + query + "\u201D.";
    // One match reads "1 result for", two read "2 results for".
    return std::to_string(count) + " result" + (count == 1 ? "" : "s") + " for \u201C" + query + "\u201D.";
}

const std::string& SearchPageState::note() {
    // Static, so the returned reference stays valid after the call.
    static const std::string text =
        "Searching presets, manuals and help articles comes with the server catalogue in a later version.";
    return text;
}

SearchPageState SearchPageState::of(const AppModel& m) {
    SearchPageState s;
    const std::string& query = m.query();
    for (const Product& p : m.searchResults(query)) s.results.push_back(p.id);
    s.subtitle = subtitleFor(s.results.size(), query);
    return s;
}

}  // namespace ql
