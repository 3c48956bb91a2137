#pragma once

#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The Sound packs page's cards: every announced pack that does not come
// with its product, product by product in catalogue order.
struct PacksView {
    struct Card {
        // The product and the pack's whole value, so that two packs differing
        // in any field are two cards.
        std::string key;
        Product product;
        Pack pack;
        std::string forLine;
    };

    std::vector<Card> cards;

    static PacksView make(const AppModel& model);
    static PacksView make(const std::vector<Product>& products);
};

}  // namespace ql
