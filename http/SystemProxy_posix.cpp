#include "SystemProxy.h"

namespace tavrel {

// Desktop proxy settings elsewhere reach programs through the environment variables, which the
// client reads itself.
SystemProxyAnswer SystemProxiesFor(const std::string&, const std::string&, const std::string&,
                                   const std::string&) {
    return {};
}

}  // namespace tavrel
