// How tolka-send answers wrong command lines and requests for help, without any receiver.
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

namespace tolka::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The arguments leave out the program's name. The reason is a fragment that standard error must
// contain, not the whole message.
struct WrongUse {
  std::vector<std::string> args;
  std::string reason;
};

// Nothing is paired and no receiver runs, so each mistake has to be found from the command line
// alone. In the last two cases -q does not silence the reason, and an option before the command is
// still judged by that command.
TEST_F(EndToEnd, WrongCommandLinesExitAsUsageErrorsWithAReason) {
  const std::vector<WrongUse> cases = {
      {{}, "usage: tolka-send"},
      {{"frobnicate"}, "Unknown command \"frobnicate\""},
      {{"send"}, "send needs at least one file or folder"},
      {{"send", "--to"}, "Option --to needs a value"},
      {{"send", "a.txt", "--bogus"}, "Unknown option --bogus for send"},
      {{"info", "--to", "x"}, "Unknown option --to for info"},
      {{"send", "a.txt", "--limit-rate", "fast"}, "A rate is a positive number"},
      {{"send", "a.txt", "--retry-for", "0"}, "is not a positive number of seconds"},
      {{"pair"}, "pair needs the invitation text"},
      {{"pair", "https://example.com/"}, "This is not a Tolka pairing invitation"},
      {{"cancel", "short"}, "\"short\" is not a transfer id"},
      {{"decline"}, "decline needs one transfer id"},
      {{"receive", "somewhere"}, "receive takes no arguments; choose the folder with --dir"},
      {{"receive", "--follow=yes"}, "Option --follow takes no value"},
      {{"info", "extra"}, "info takes no arguments"},
      {{"-q", "frobnicate"}, "Unknown command \"frobnicate\""},
      {{"--bogus", "info"}, "Unknown option --bogus for info"},
  };
  for (const WrongUse& wrong : cases) {
    const Finished run = runSend(wrong.args);
    // 64 is EX_USAGE of sysexits.h, which lets a script tell a mistyped command from a failed
    // transfer.
    EXPECT_EQ(run.status, 64) << ::testing::PrintToString(wrong.args);
    EXPECT_THAT(run.errors, HasSubstr(wrong.reason)) << ::testing::PrintToString(wrong.args);
  }
}

// Help is an answer and not an error: it goes to standard output with status 0, and it needs no
// pairing either.
TEST_F(EndToEnd, EveryCommandHasAManualPage) {
  for (const std::string command : {"pair", "send", "receive", "decline", "info", "cancel", "unpair"}) {
    const Finished help = runSend({command, "--help"});
    EXPECT_EQ(help.status, 0);
    // The match is at the start, so nothing may be printed before the page. For pair it begins
    // with NAME and then "tolka-send pair - ".
    EXPECT_THAT(help.output, StartsWith("NAME\n    tolka-send " + command + " - ")) << command;
    EXPECT_THAT(help.output, HasSubstr("EXIT STATUS")) << command;
  }
  const Finished overview = runSend({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_THAT(overview.output, HasSubstr("SYNOPSIS"));
}

}  // namespace
}  // namespace tolka::e2e
