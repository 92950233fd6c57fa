// How tolka-send answers wrong command lines and requests for help, without any receiver.
#include "tests/e2e/e2e_fixture.h"

#include <gmock/gmock.h>

namespace tolka::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One command line, without the program name, and a piece of text that standard error must
// contain.
struct WrongUse {
  std::vector<std::string> args;
  std::string reason;
};

TEST_F(EndToEnd, WrongCommandLinesExitWithStatusTwoAndAReason) {
  // No receiver runs and nothing is paired, so each row has to be refused for its wording alone.
  // The rows with a.txt never create that file: status 2 shows that the options are judged before
  // the file or the pairing matters.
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
  };
  for (const WrongUse& wrong : cases) {
    // A failed row does not stop the others, and since all rows share these checks, the printed
    // arguments tell which one failed.
    const Finished run = runSend(wrong.args);
    EXPECT_EQ(run.status, 2) << ::testing::PrintToString(wrong.args);
    EXPECT_THAT(run.errors, HasSubstr(wrong.reason)) << ::testing::PrintToString(wrong.args);
  }
}

TEST_F(EndToEnd, EveryCommandHasAManualPage) {
  for (const std::string command : {"pair", "send", "receive", "decline", "info", "cancel", "unpair"}) {
    const Finished help = runSend({command, "--help"});
    EXPECT_EQ(help.status, 0);
    // The text has to open the output: for "pair" it begins with NAME, then an indented
    // "tolka-send pair - ".
    EXPECT_THAT(help.output, StartsWith("NAME\n    tolka-send " + command + " - ")) << command;
    EXPECT_THAT(help.output, HasSubstr("EXIT STATUS")) << command;
  }
  const Finished overview = runSend({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_THAT(overview.output, HasSubstr("SYNOPSIS"));
}

// Status 1 stands for a well-formed request that could not be carried out, against status 2 for
// wrong use.
TEST_F(EndToEnd, FailuresBeforeAnyTransferExitWithStatusOne) {
  // The file really exists, so the missing pairing is the only reason left to fail.
  const Finished unpaired = runSend({"send", makeFile("a.txt", 1).string()});
  EXPECT_EQ(unpaired.status, 1);
  EXPECT_THAT(unpaired.errors, HasSubstr("Not paired with any computer"));

  // The invitation can be parsed but leads to port 1 on loopback, where no receiver is expected to
  // listen. The name in the error, PC, comes from its n field.
  const Finished expired = runSend({"pair", "tolka://pair?v=1&id=abc&n=PC&h=127.0.0.1&p=1&fp=x&s=y"});
  EXPECT_EQ(expired.status, 1);
  EXPECT_THAT(expired.errors, HasSubstr("Could not reach \"PC\""));

  startReceiver();
  // Without a pairing the next send would stop at "Not paired" and never get to the missing file.
  ASSERT_EQ(pair().status, 0);
  const Finished missing = runSend({"send", "/nonexistent/file.txt"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.errors, HasSubstr("/nonexistent/file.txt: No such file or directory"));
}

}  // namespace
}  // namespace tolka::e2e
