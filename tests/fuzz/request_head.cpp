// A request head and body as the server reads them: Beast's parser under the server's limits,
// then the server's decision on the body's framing.
#include "core/http/framing.h"
#include "tests/fuzz/check.h"

#include <boost/beast/http.hpp>

#include <array>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace bhttp = boost::beast::http;
  bhttp::request_parser<bhttp::buffer_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(boost::none);
  boost::asio::const_buffer input(data, size);
  boost::system::error_code error;
  const std::size_t used = parser.put(input, error);
  if (error || !parser.is_header_done()) return 0;
  // A coding the server lets through is one the parser takes apart: plain chunks.
  const bool codingSent = parser.get().count(bhttp::field::transfer_encoding) > 0;
  const bool plain = tolka::core::http::plainFraming(parser.get());
  if (plain && codingSent) FUZZ_CHECK(parser.chunked());
  if (!plain) FUZZ_CHECK(codingSent);
  std::array<char, 512> body;
  input += used;
  while (input.size() > 0 && !parser.is_done()) {
    parser.get().body().data = body.data();
    parser.get().body().size = body.size();
    const std::size_t taken = parser.put(input, error);
    if (error == bhttp::error::need_buffer) error = {};
    if (error || taken == 0) break;
    input += taken;
  }
  return 0;
}
