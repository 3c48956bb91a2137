#pragma once

#include <vector>

#include "model/AppModel.h"

namespace ql {

// The Presets page's list: installed products that ship factory presets.
struct PresetsView {
    std::vector<Product> products;

    static PresetsView make(const AppModel& model);
};

}  // namespace ql
