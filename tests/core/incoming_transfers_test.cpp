// Incoming transfers on their own, without a server: a removal racing the pool's queued work.
#include "tests/core/incoming_transfers_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using test::Incoming;
using test::manifestOf;
using test::alpha;

enum class CancelledBy { phone, computer };

TEST(IncomingTransfersTest, RemovalWaitsForTheQueuedRecordRewriteAndANewManifestStartsFresh) {
  for (const CancelledBy by : {CancelledBy::phone, CancelledBy::computer}) {
    SCOPED_TRACE(by == CancelledBy::phone ? "cancelled by the phone" : "cancelled on the computer");
    Incoming in;
    // Named: the operations started keep a reference to it.
    const std::string id = "transfer-1";
    in.announce(id, {alpha});
    ASSERT_EQ(in.upload(id, alpha), 5);

    // The completion's save waits behind one gate, its record rewrite behind the next.
    test::PoolGate beforeSave(in.pool());
    const auto completing = in.parts.start(in.complete(id, alpha));
    in.parts.step();
    test::PoolGate beforeRewrite(in.pool());
    beforeSave.open();
    ASSERT_TRUE(in.parts.until([&] { return !in.parts.eventsOf<FileSaved>().empty(); }));

    const auto removing = in.parts.start(by == CancelledBy::phone ? in.transfers.cancelByPhone(in.parts.phone(), id)
                                                                  : in.transfers.cancelHere(id));
    in.parts.step();
    // A phone uploading to the id, and announcing it again, while its old folder is still being
    // removed: neither may read that folder back.
    test::Body body(alpha.content);
    const auto uploading = in.parts.start(in.transfers.upload({0, 5, body}, in.parts.phone(), id, alpha.id));
    const auto again = in.parts.start(in.transfers.announce(in.parts.phone(), id, manifestOf({alpha})));
    in.parts.step();
    beforeRewrite.open();
    ASSERT_TRUE(in.parts.until([&] { return removing->ended && completing->ended && again->ended; }));
    EXPECT_FALSE(removing->failure);
    EXPECT_EQ(test::codeOf(uploading->failure), "not_found");
    EXPECT_TRUE(fs::exists(in.saveDir / "alpha.txt")) << "a file saved before the cancel stays";

    const fs::path folder = in.partialRoot() / id;
    if (by == CancelledBy::computer) {
      EXPECT_EQ(test::codeOf(again->failure), "cancelled");
      EXPECT_FALSE(fs::exists(folder)) << "the record rewrite brought the folder back";
      continue;
    }
    ASSERT_TRUE(again->result) << test::codeOf(again->failure);
    EXPECT_FALSE(again->result->known);
    EXPECT_EQ(json::serialize(again->result->statuses), R"([{"id":"a","received":0,"done":false}])");
    // The new transfer's own folder and record, which a later request reads back.
    const std::optional<Transfer> kept = Transfer::load(id, folder, in.saveDir);
    ASSERT_TRUE(kept) << "the new transfer's folder went with the old one";
    EXPECT_FALSE(kept->files.at(0).savedAs);
    ASSERT_EQ(in.upload(id, alpha), 5);
    EXPECT_EQ(in.parts.run(in.complete(id, alpha)), "alpha (2).txt");
  }
}

}  // namespace
}  // namespace tolka::core
