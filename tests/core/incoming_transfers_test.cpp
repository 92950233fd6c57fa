// Incoming transfers on their own, without a server: removals racing the pool's queued work, and
// records that someone else put in the transfer's folder.
#include "core/receiver/incoming_transfers.h"

#include "core/digest.h"
#include "core/files.h"
#include "tests/support/file_system.h"
#include "tests/support/service_parts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tolka::core {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

// A body that hands over its bytes as fast as they are read.
class Body : public UploadBody {
 public:
  explicit Body(std::string bytes) : bytes_(std::move(bytes)) {}
  asio::awaitable<std::size_t> read(asio::mutable_buffer buffer) override {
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

json::object manifestOf(const std::vector<Sent>& files) {
  json::array list;
  for (const Sent& f : files) list.push_back(FileEntry{f.id, f.name, static_cast<std::int64_t>(f.content.size())}.toJson());
  return {{"files", std::move(list)}};
}

// The part with the engine on the test's thread and a pool of one thread, which a PoolGate holds.
struct Incoming {
  test::ServiceParts parts{1};
  fs::path saveDir = parts.dir() / "save";
  IncomingTransfers transfers{parts.service(), saveDir};

  fs::path partialRoot() const { return saveDir / ".tolka-partial"; }
  asio::thread_pool& pool() { return parts.service().pool; }
  IncomingTransfers::Announced announce(const std::string& id, const std::vector<Sent>& files) {
    return parts.run(transfers.announce(parts.phone(), id, manifestOf(files)));
  }
  // The file sent whole from its first byte; the bytes held afterwards.
  std::int64_t upload(const std::string& id, const Sent& file) {
    Body body(file.content);
    return parts.run(transfers.upload({0, file.content.size(), body}, parts.phone(), id, file.id));
  }
  asio::awaitable<std::string> complete(const std::string& id, const Sent& file) {
    return transfers.complete(parts.phone(), id, file.id, sha256Hex(file.content));
  }
};

const Sent alpha{"a", "alpha.txt", "alpha"};

enum class CancelledBy { phone, computer };

TEST(IncomingTransfersTest, RemovalWaitsForTheQueuedRecordRewriteAndANewManifestStartsFresh) {
  for (const CancelledBy by : {CancelledBy::phone, CancelledBy::computer}) {
    SCOPED_TRACE(by == CancelledBy::phone ? "cancelled by the phone" : "cancelled on the computer");
    Incoming in;
    in.announce("transfer-1", {alpha});
    ASSERT_EQ(in.upload("transfer-1", alpha), 5);

    // The completion's save waits behind one gate, its record rewrite behind the next.
    test::PoolGate beforeSave(in.pool());
    const auto completing = in.parts.start(in.complete("transfer-1", alpha));
    test::PoolGate beforeRewrite(in.pool());
    beforeSave.open();
    ASSERT_TRUE(in.parts.until([&] { return !in.parts.eventsOf<FileSaved>().empty(); }));

    const auto removing = in.parts.start(by == CancelledBy::phone ? in.transfers.cancelByPhone(in.parts.phone(), "transfer-1")
                                                                  : in.transfers.cancelHere("transfer-1"));
    // A phone announcing the id again while its old folder is still being removed.
    const auto again = in.parts.start(in.transfers.announce(in.parts.phone(), "transfer-1", manifestOf({alpha})));
    beforeRewrite.open();
    ASSERT_TRUE(in.parts.until([&] { return removing->ended && completing->ended && again->ended; }));
    EXPECT_FALSE(removing->failure);
    EXPECT_TRUE(fs::exists(in.saveDir / "alpha.txt")) << "a file saved before the cancel stays";

    const fs::path folder = in.partialRoot() / "transfer-1";
    if (by == CancelledBy::computer) {
      EXPECT_EQ(test::codeOf(again->failure), "cancelled");
      EXPECT_FALSE(fs::exists(folder)) << "the record rewrite brought the folder back";
      continue;
    }
    ASSERT_TRUE(again->result) << test::codeOf(again->failure);
    EXPECT_FALSE(again->result->known);
    EXPECT_EQ(json::serialize(again->result->statuses), R"([{"id":"a","received":0,"done":false}])");
    // The new transfer's own folder and record, which a later request reads back.
    const std::optional<Transfer> kept = Transfer::load("transfer-1", folder, in.saveDir);
    ASSERT_TRUE(kept) << "the new transfer's folder went with the old one";
    EXPECT_FALSE(kept->files.at(0).savedAs);
    ASSERT_EQ(in.upload("transfer-1", alpha), 5);
    EXPECT_EQ(in.parts.run(in.complete("transfer-1", alpha)), "alpha (2).txt");
  }
}

}  // namespace
}  // namespace tolka::core
