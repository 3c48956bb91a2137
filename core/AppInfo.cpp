/*
 * Reports the build's QL_VERSION, or 1.0.0 without one.
 */
#include "core/AppInfo.h"

namespace ql::AppInfo {

std::string version() {
#ifdef QL_VERSION
    const std::string v = QL_VERSION;
    if (!v.empty()) return v;
#endif
    return "1.0.0";
}

}  // namespace ql::AppInfo
