#pragma once

#include <string>

#include "core/Catalogue.h"
#include "engine/Installer.h"

namespace ql {

// A removal waiting for the user's confirmation; a fresh id each time, so
// that the sheet is presented anew.
struct RemovalRequest {
    std::string id;
    Product product;
    Installer::RemovalPlan plan;

    RemovalRequest(Product product, Installer::RemovalPlan plan);

    bool operator==(const RemovalRequest&) const = default;
};

}  // namespace ql
