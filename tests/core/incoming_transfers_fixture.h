#pragma once
// Incoming transfers on their own: the part on a test engine with a pool of one thread, which a
// test::PoolGate holds busy, and the phone's side of a transfer.
#include "core/digest.h"
#include "core/receiver/incoming_transfers.h"
#include "tests/support/service_parts.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tolka::test {

// A body that hands over its bytes as fast as they are read.
class Body : public core::UploadBody {
 public:
  explicit Body(std::string bytes) : bytes_(std::move(bytes)) {}
  boost::asio::awaitable<std::size_t> read(boost::asio::mutable_buffer buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::memcpy(buffer.data(), bytes_.data() + at_, n);
    at_ += n;
    co_return n;
  }
  void cancel() override {}

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

struct Sent {
  std::string id;
  std::string name;
  std::string content;
};

inline core::json::object manifestOf(const std::vector<Sent>& files) {
  core::json::array list;
  for (const Sent& f : files) list.push_back(core::FileEntry{f.id, f.name, static_cast<std::int64_t>(f.content.size())}.toJson());
  return {{"files", std::move(list)}};
}

inline const Sent alpha{"a", "alpha.txt", "alpha"};

// The part saving into a folder of its own.
struct Incoming {
  ServiceParts parts{1};
  std::filesystem::path saveDir = parts.dir() / "save";
  core::IncomingTransfers transfers{parts.service(), saveDir};

  std::filesystem::path partialRoot() const { return saveDir / ".tolka-partial"; }
  boost::asio::thread_pool& pool() { return parts.service().pool; }
  core::IncomingTransfers::Announced announce(const std::string& id, const std::vector<Sent>& files) {
    return parts.run(transfers.announce(parts.phone(), id, manifestOf(files)));
  }
  // The file sent whole from its first byte; the bytes held afterwards.
  std::int64_t upload(const std::string& id, const Sent& file) {
    Body body(file.content);
    return parts.run(transfers.upload({0, file.content.size(), body}, parts.phone(), id, file.id));
  }
  boost::asio::awaitable<std::string> complete(const std::string& id, const Sent& file) {
    return transfers.complete(parts.phone(), id, file.id, core::sha256Hex(file.content));
  }
};

}  // namespace tolka::test
