#pragma once

#include <string>

#include "core/Catalogue.h"

namespace ql {

// A place a catalogue can be read from.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    virtual std::string label() const = 0;
    // The catalogue, or an exception when it cannot be had.
    virtual Catalogue load() const = 0;
};

}  // namespace ql
