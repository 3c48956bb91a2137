/*
 * Gives each request its own identifier, so two requests for the same product and plan compare
 * unequal.
 */
#include "model/RemovalRequest.h"

#include "core/Uuid.h"

namespace ql {

RemovalRequest::RemovalRequest(Product product, Installer::RemovalPlan plan)
    : id(Uuid::make()), product(std::move(product)), plan(std::move(plan)) {}

}  // namespace ql
