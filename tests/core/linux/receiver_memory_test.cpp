// What uploads that have sent no body yet cost the receiver in memory.
#include "peer/client.h"
#include "tests/support/phone_requests.h"
#include "tests/support/receiver_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;

// This process's resident memory, in bytes.
std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

class UploadMemoryTest : public test::ReceiverFixture {};

TEST_F(UploadMemoryTest, UploadsWaitingForTheirFirstByteHoldNoChunkBuffers) {
  // Below the connections one phone may hold; each file asks for full-size chunks.
  constexpr int uploads = 24;
  constexpr std::int64_t size = 8 * 1024 * 1024;
  std::string files;
  for (int i = 0; i < uploads; ++i) {
    files += std::string(i ? "," : "") + R"({"id":"f)" + std::to_string(i) + R"(","name":"f.bin","size":)" + std::to_string(size) + "}";
  }
  ASSERT_EQ(connect().request("PUT", test::transferTarget("held-001"), auth(), R"({"files":[)" + files + "]}").status, 200);
  const std::int64_t before = residentBytes();
  // One at a time: connections that have sent nothing yet count as strangers', of which one
  // address may hold few.
  std::vector<peer::Connection> phones;
  for (int i = 0; i < uploads; ++i) {
    peer::Connection& phone = phones.emplace_back(connect());
    phone.beginRequest("PUT", test::uploadTarget("held-001", "f" + std::to_string(i), 0), auth(), size);
    phone.writeBody("");  // the head alone
  }
  serverCaughtUp();  // every upload is waiting for its body now
  const std::int64_t grown = residentBytes() - before;
  // Two 1 MiB buffers each would be 48 MiB; the connections themselves take a few.
  EXPECT_LT(grown, 12 * 1024 * 1024) << "grew by " << grown << " bytes";
}

}  // namespace
}  // namespace tolka::core
