#include "desktop/network_check.h"

namespace tolka::desktop {

// No firewall is read on Linux yet, so no network is reported.
NetworkReading readNetworks() { return {}; }

}  // namespace tolka::desktop
