/*
 * Answers with fixed names, the same pair at every call.
 */
#include "desktop/product_names.h"

namespace tolka::desktop {

ProductNames productNames() { return {"Tolka", "Tolka"}; }

}  // namespace tolka::desktop
