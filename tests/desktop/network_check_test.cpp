/*
 * Checks how connected networks, firewall rule texts and switched-off profiles turn into warnings,
 * then the coroutine that feeds that decision. The table passes hand-written rules to
 * findNetworkProblems and compares the whole result, so order counts as well as content. The last
 * two tests give networkProblems a fake reader and run its io_context on the test's own thread, so
 * they can tell the reader's thread from the engine's and see its exception come back through the
 * future.
 */
#include "desktop/network_check.h"

#include "desktop/startup.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

namespace tolka::desktop {
namespace {

constexpr const char* program = "C:\\Program Files\\Tolka\\tolka_desktop.exe";

// The version piece comes first and a bar closes the text: Dir=In gives v2.30|Dir=In|, so the last
// field is followed by an empty piece.
std::string rule(const std::string& fields) { return "v2.30|" + fields + "|"; }
const std::string allowAll = rule("Action=Allow|Active=TRUE|Dir=In|Protocol=6|App=" + std::string(program));
const std::string allowPrivate =
    rule("Action=Allow|Active=TRUE|Dir=In|Protocol=6|Profile=Private|App=" + std::string(program));
const std::string blockAll = rule("Action=Block|Active=TRUE|Dir=In|App=" + std::string(program));

// The number picks the profile a network is judged by: 0 Public, 1 Private, 2 Domain. The cases
// expect a network with another number, such as 7, to be skipped.
const ConnectedNetwork cafe{"Cafe Wi-Fi", 0};
const ConnectedNetwork home{"Home", 1};
const ConnectedNetwork office{"corp.example", 2};

struct Case {
  // Also becomes the end of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  std::vector<ConnectedNetwork> networks;
  std::vector<std::string> rules;
  std::set<std::string> firewallOff;
  // Each entry holds the network's name, whether it is public, and whether the program would be
  // let in if that public network were private.
  std::vector<NetworkProblem> expected;
};

// GoogleTest finds this by argument lookup and prints the name in failures instead of the struct's
// raw bytes.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class FindNetworkProblems : public ::testing::TestWithParam<Case> {};

TEST_P(FindNetworkProblems, Decides) {
  const Case& c = GetParam();
  EXPECT_EQ(findNetworkProblems(c.networks, c.rules, c.firewallOff, program), c.expected);
}

const std::string ruleFor(const std::string& fields) { return rule(fields + "|App=" + program); }

// In PrivateOnlyRuleOnAPublicNetwork the one rule allows only Private, so category 0 is reported,
// and the last flag is true because Private would let the program in. Adding blockAll, which names
// no profile, turns that flag false and reports Home too, as a block outweighs an allow. A program
// without any counting rule is not reported, so allowAll in two of the ignored-rule cases makes
// sure the silence comes from an allow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindNetworkProblems,
    ::testing::Values(
        Case{"NoRuleForTheProgramReportsNothing", {cafe, home, office},
             {rule("Action=Block|Active=TRUE|Dir=In|App=C:\\other.exe"), "no fields at all"}, {}, {}},
        Case{"AllowedEverywhere", {cafe, home, office}, {allowAll}, {}, {}},
        Case{"PrivateOnlyRuleOnAPublicNetwork", {cafe, home}, {allowPrivate}, {}, {{"Cafe Wi-Fi", true, true}}},
        Case{"BlockRuleWithoutProfileCoversEveryProfile", {cafe, home}, {allowPrivate, blockAll}, {},
             {{"Cafe Wi-Fi", true, false}, {"Home", false, false}}},
        Case{"FirewallOffForPublic", {cafe}, {allowPrivate, blockAll}, {"Public"}, {}},
        Case{"FirewallOffForPrivateMakesPublicFixable", {cafe}, {blockAll}, {"Private"}, {{"Cafe Wi-Fi", true, true}}},
        Case{"UdpInactiveAndOutboundRulesAreIgnored", {cafe},
             {allowAll, ruleFor("Action=Block|Active=TRUE|Dir=In|Protocol=17"),
              ruleFor("Action=Block|Active=FALSE|Dir=In"), ruleFor("Action=Block|Active=TRUE|Dir=Out")},
             {}, {}},
        Case{"OnlyIgnoredRulesMeansNoRule", {cafe},
             {ruleFor("Action=Block|Active=TRUE|Dir=In|Protocol=17"), ruleFor("Action=Block|Active=false|Dir=In")},
             {}, {}},
        Case{"ActiveIgnoresCaseAndPathIgnoresCase", {cafe},
             {rule("Action=Block|Active=true|Dir=In|App=C:\\PROGRAM FILES\\TOLKA\\TOLKA_DESKTOP.EXE")}, {},
             {{"Cafe Wi-Fi", true, false}}},
        Case{"DirectionAndProfileValuesAreCaseSensitive", {cafe},
             {allowAll, ruleFor("Action=Block|Active=TRUE|Dir=in"),
              ruleFor("Action=Block|Active=TRUE|Dir=In|Profile=public")},
             {}, {}},
        Case{"DomainNetworkIsJudgedByTheDomainProfile", {office},
             {ruleFor("Action=Allow|Active=TRUE|Dir=In|Profile=Public")}, {}, {{"corp.example", false, false}}},
        Case{"SeveralProfileValuesAllCount", {cafe, home, office},
             {ruleFor("Action=Allow|Active=TRUE|Dir=In|Profile=Domain|Profile=Public")}, {},
             {{"Home", false, false}}},
        Case{"OnlyTheFirstValueOfOtherKeysCounts", {cafe},
             {ruleFor("Action=Allow|Action=Block|Active=TRUE|Active=FALSE|Dir=In|Dir=Out|Protocol=6|Protocol=17")},
             {}, {}},
        Case{"ActionOtherThanAllowBlocks", {home}, {allowAll, ruleFor("Action=allow|Active=TRUE|Dir=In")}, {},
             {{"Home", false, false}}},
        Case{"PiecesWithoutKeyAreSkipped", {cafe},
             {"v2.30|=Block|Action=Allow|Active=TRUE|Dir=In||garbage|App=" + std::string(program)}, {}, {}},
        Case{"FirstAppValueDecides", {cafe},
             {rule("Action=Block|Active=TRUE|Dir=In|App=C:\\other.exe|App=" + std::string(program))}, {}, {}},
        Case{"UnknownCategoryIsSkippedAndOrderKept", {{"Odd", 7}, home, cafe}, {blockAll}, {},
             {{"Home", false, false}, {"Cafe Wi-Fi", true, false}}},
        Case{"NoNetworks", {}, {blockAll}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule's path against the program's, as Windows compares them: ignoring case beyond ASCII.
TEST(FindNetworkProblems, ProgramPathIgnoresCaseOverUnicode) {
  struct PathCase {
    const char* rulePath;
    const char* programPath;
    bool sameProgram;
  };
  for (const PathCase& c : {
           PathCase{"C:\\USERS\\ÅSA\\Tolka\\tolka_desktop.exe", "C:\\Users\\åsa\\Tolka\\tolka_desktop.exe", true},
           PathCase{"C:\\Users\\ΣΟΦΊΑ\\t.exe", "c:\\users\\σοφία\\t.exe", true},
           PathCase{"C:\\Users\\ИВАН\\t.exe", "C:\\Users\\иван\\t.exe", true},
           PathCase{"D:\\ＡＰＰＳ\\t.exe", "d:\\ａｐｐｓ\\t.exe", true},  // full-width letters
           PathCase{"C:\\Users\\Asa\\t.exe", "C:\\Users\\Åsa\\t.exe", false},  // an accent is no case
           PathCase{"C:\\Users\\åsa\\t.exe", "C:\\Users\\åsa\\t.exe\\x", false},
       }) {
    const std::string blocking = "v2.30|Action=Block|Active=TRUE|Dir=In|App=" + std::string(c.rulePath);
    // A public network with a single block rule is reported only if that rule counts for the
    // program; otherwise no rule is left and the result is empty. A non-empty result therefore
    // means the paths matched.
    const bool judged = !findNetworkProblems({cafe}, {blocking}, {}, c.programPath).empty();
    EXPECT_EQ(judged, c.sameProgram) << c.rulePath << " vs " << c.programPath;
  }
}

TEST(NetworkProblem, EqualityAndHashUseAllThreeFields) {
  const NetworkProblem a{"Cafe", true, true};
  EXPECT_EQ(a, (NetworkProblem{"Cafe", true, true}));
  EXPECT_EQ(NetworkProblemHash()(a), NetworkProblemHash()(NetworkProblem{"Cafe", true, true}));
  // The last entry equals the first and each of the others differs from it in one field, so five
  // entries leave four. Equal values must also hash alike, or the duplicate could stay.
  const std::unordered_set<NetworkProblem, NetworkProblemHash> set = {
      a, {"Cafe", true, false}, {"Cafe", false, true}, {"Cafe2", true, true}, {"Cafe", true, true}};
  EXPECT_EQ(set.size(), 4u);
}

TEST(NetworkProblems, ReadsOnItsOwnThreadAndDecidesOnTheEngine) {
  boost::asio::io_context io;
  const auto engine = std::this_thread::get_id();
  std::thread::id readOn;
  const auto reader = [&readOn] {
    readOn = std::this_thread::get_id();
    // The rule blocks this very test program, so the decision must be made for its path.
    return NetworkReading{{{"Cafe", 0}, {"Home", 1}},
                          {blockAll, rule("Action=Block|Active=TRUE|Dir=In|Profile=Public|App=" + programPath().string())},
                          {}};
  };
  // The coroutine only runs inside io.run(), on this thread. Calling get() before run() would wait
  // forever.
  auto result = boost::asio::co_spawn(io, networkProblems(reader), boost::asio::use_future);
  io.run();
  // blockAll names another path and does not count. The second rule blocks Public, and nothing
  // allows Private, so Cafe would not be helped by becoming private and Home is reported as well.
  EXPECT_EQ(result.get(), (std::vector<NetworkProblem>{{"Cafe", true, false}, {"Home", false, false}}));
  EXPECT_NE(readOn, engine);
  // A default id means the reader never ran, which the comparison with engine alone would let
  // pass.
  EXPECT_NE(readOn, std::thread::id());
}

TEST(NetworkProblems, FailureOfTheReaderReachesTheCaller) {
  boost::asio::io_context io;
  const auto reader = []() -> NetworkReading { throw std::runtime_error("no COM today"); };
  auto result = boost::asio::co_spawn(io, networkProblems(reader), boost::asio::use_future);
  io.run();
  // run() above returns normally: use_future stores the exception and get() throws it again.
  EXPECT_THROW(result.get(), std::runtime_error);
}

}  // namespace
}  // namespace tolka::desktop
