/*
 * Takes the search results from SearchPageState, keeps the subtitle and lets CatalogueCards fill
 * the card list, all within one recompute.
 */
#include "pages/SearchPageModel.h"

#include "pages/CatalogueCards.h"
#include "pages/logic/SearchPageState.h"

namespace ql {

SearchPageModel::SearchPageModel(QObject* parent) : BridgedPage(parent) {}

QString SearchPageModel::note() const { return q(SearchPageState::note()); }

void SearchPageModel::recompute(AppModel& m) {
    const SearchPageState s = SearchPageState::of(m);
    subtitle_ = q(s.subtitle);
    CatalogueCards::fill(cards_, m, s.results, &rows_);
}

}  // namespace ql
