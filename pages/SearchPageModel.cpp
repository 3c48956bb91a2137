#include "pages/SearchPageModel.h"

#include "pages/CatalogueCards.h"
#include "pages/logic/SearchPageState.h"

namespace ql {

SearchPageModel::SearchPageModel(QObject* parent) : BridgedPage(parent) {}

QString SearchPageModel::note() const { return QString::fromStdString(SearchPageState::note()); }

void SearchPageModel::refresh() {
    const SearchPageState s = SearchPageState::of(*model());
    subtitle_ = QString::fromStdString(s.subtitle);
    CatalogueCards::fill(cards_, *model(), s.results);
}

}  // namespace ql
