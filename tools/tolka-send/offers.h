#pragma once
// The transfers a computer offers to this device, as its outbox answer lists them.
#include <boost/json/object.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace tolka::send {

struct OfferedFile {
  std::string id;
  std::string name;  // as the computer names it; made safe before it becomes a file name
  std::int64_t size = 0;
  bool done = false;  // this device already confirmed it
};

struct Offer {
  std::string id;
  std::vector<OfferedFile> files;
};

// The "transfers" of an outbox answer. Ids become path segments and folder names here, so an id
// outside the protocol's alphabet is a FormatError, like a missing member or a negative size.
std::vector<Offer> parseOffers(const boost::json::object& reply);

// The sum of the files' sizes.
std::int64_t totalBytes(const std::vector<OfferedFile>& files);

}  // namespace tolka::send
