/*
 * Builds the description to announce, taking over both strings and adding id before v to an empty
 * TXT list.
 */
#include "desktop/advertiser.h"

namespace tolka::desktop {

ServiceDescription tolkaService(std::string name, std::uint16_t port, std::string receiverId, bool loopbackOnly) {
  ServiceDescription service{std::move(name), "_tolka._tcp", port, {}, loopbackOnly};
  service.txt.emplace_back("id", std::move(receiverId));
  service.txt.emplace_back("v", "1");
  return service;
}

}  // namespace tolka::desktop
