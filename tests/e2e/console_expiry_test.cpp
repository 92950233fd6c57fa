// The terminal's pairing code runs out: the console says so, and a typed pair shows a new one.
// In-process, so that the code's lifetime can be short.
#include "desktop/desktop_app.h"
#include "tests/support/engine_calls.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"
#include "tools/tolka-receiver/console.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tolka::tools {
namespace {

using namespace std::chrono_literals;

// The search goes on one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ConsoleCode, SaysWhenTheCodeHasExpiredWithdrawsItAndPairShowsANewOne) {
  const test::TempDir home;
  test::EngineThread engine;
  engine.start();
  std::ostringstream out, errors;
  bool ended = false;
  // The console and the receiver both get this lifetime. If they differed, the console could call
  // a code expired that the receiver still accepts, or the other way round.
  constexpr auto lifetime = 300ms;
  Console console(out, errors, {.engine = engine.executor(), .inviteLifetime = lifetime},
                  [&ended] { ended = true; });
  desktop::DesktopOptions options;
  options.environment = desktop::Environment{home.path(), home / "Tolka", true, true, "Test"};
  options.startup = nullptr;
  options.bindAddress = boost::asio::ip::make_address("127.0.0.1");
  options.receiver.preferredPort = 0;
  options.receiver.inviteLifetime = lifetime;
  std::unique_ptr<desktop::DesktopApp> app;
  // Everything that touches the app or the console runs on the engine's thread. The console is
  // attached and listening before it starts, so it misses no state.
  engine.call([&] {
    app = desktop::DesktopApp::load(engine.executor(), options);
    console.attach(*app);
    app->listen([&console](const std::shared_ptr<const desktop::AppState>& state) { console.onState(state); });
    console.start();
  });
  // The console prints on the engine's thread, so the stream is read there as well; reading it
  // from the test's thread would be a data race.
  const auto printed = [&] { return engine.call([&] { return out.str(); }); };
  const std::string expired = "The pairing code has expired; type pair for a new one\n";
  ASSERT_TRUE(test::eventually([&] { return printed().find(expired) != std::string::npos; }, 10s, 20ms)) << errors.str();
  // Expiry by itself must not bring up a second code; that takes a typed pair.
  EXPECT_EQ(countOf(printed(), "Pair a phone: scan"), 1u);
  EXPECT_FALSE(engine.call([&] { return app->state()->pairing.invite.has_value(); })) << "the code is withdrawn";

  engine.call([&] { console.onLine("pair"); });
  ASSERT_TRUE(test::eventually([&] { return countOf(printed(), "Pair a phone: scan") == 2; }, 10s, 20ms));
  EXPECT_TRUE(engine.call([&] { return app->state()->pairing.invite.has_value(); }));
  // Expiry works for each code and not just the first, so the same line has to appear a second
  // time.
  ASSERT_TRUE(test::eventually([&] { return countOf(printed(), expired) == 2; }, 10s, 20ms)) << "the new one runs out too";

  // The order matters: the console reports its end first, then the app is destroyed on the
  // engine's thread while that still runs, and only then does the thread stop.
  engine.call([&] { console.quit(); });
  ASSERT_TRUE(test::eventually([&] { return engine.call([&] { return ended; }); }, 10s, 20ms));
  engine.call([&] { app.reset(); });
  engine.stop();
}

}  // namespace
}  // namespace tolka::tools
