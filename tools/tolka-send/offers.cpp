/*
 * Converts the JSON of an outbox answer into Offer values and adds up file sizes. Parsing is all
 * or nothing: the first bad offer or file throws, and no partial list is returned. Empty lists of
 * transfers or files are accepted.
 */
#include "tools/tolka-send/offers.h"

#include "core/protocol.h"

namespace tolka::send {

namespace json = boost::json;
using core::field;

std::vector<Offer> parseOffers(const json::object& reply) {
  std::vector<Offer> offers;
  for (const json::value& item : field<json::array>(reply, "transfers")) {
    if (!item.is_object()) throw core::FormatError("an offer that is not an object");
    Offer offer{std::string(field<json::string>(item.as_object(), "id")), {}};
    if (!core::isValidTransferId(offer.id)) throw core::FormatError("bad transfer id \"" + offer.id + "\"");
    for (const json::value& entry : field<json::array>(item.as_object(), "files")) {
      if (!entry.is_object()) throw core::FormatError("an offered file that is not an object");
      const json::object& object = entry.as_object();
      // Unlike the other members, "done" may be absent; that, or a value that is not a boolean,
      // counts as false.
      const json::value* done = object.if_contains("done");
      OfferedFile file{std::string(field<json::string>(object, "id")), std::string(field<json::string>(object, "name")),
                       field<std::int64_t>(object, "size"), done && done->is_bool() && done->as_bool()};
      // Checked before the file joins the offer, so callers see only ids that passed.
      if (!core::isValidFileId(file.id)) throw core::FormatError("bad file id \"" + file.id + "\"");
      if (file.size < 0) throw core::FormatError("negative file size");
      offer.files.push_back(std::move(file));
    }
    offers.push_back(std::move(offer));
  }
  return offers;
}

// Files already marked done are counted too; a caller that wants only the remaining bytes must
// pass only those files.
std::int64_t totalBytes(const std::vector<OfferedFile>& files) {
  std::int64_t bytes = 0;
  for (const OfferedFile& file : files) bytes += file.size;
  return bytes;
}

}  // namespace tolka::send
