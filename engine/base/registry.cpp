// The process-wide registry.
#include "base/registry.h"

namespace moor {

Registry& Registry::instance() {
    static Registry r;
    return r;
}

}  // namespace moor
