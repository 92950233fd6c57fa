// The pieces of tolka-send that decide things on their own: reading invitations and command
// lines, splitting long file lists, and recognising a send run again.
#include "core/invite.h"
#include "tools/tolka-send/cli.h"
#include "tools/tolka-send/config.h"
#include "tools/tolka-send/invite_uri.h"
#include "tools/tolka-send/progress.h"
#include "tools/tolka-send/sources.h"
#include "tests/support/temp_dir.h"

#include <boost/json/serialize.hpp>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tolka::send {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// A round trip: what PairingInvite writes, parseInviteUri must read back field by field. The name
// holds spaces, an apostrophe and an ampersand, which would end the parameter early if it were not
// escaped, and two addresses test the list.
TEST(InviteUri, ReadsWhatTheReceiverWrites) {
  const core::PairingInvite invite{"rid_-123", "Anna's PC & co", {"192.168.1.20", "10.0.0.5"}, 52531, "fp-_x", "s3cret"};
  // The text for the app and the address for a phone's camera carry the same invitation.
  for (const std::string& text : {invite.toUri(), invite.toWebAddress()}) {
    SCOPED_TRACE(text);
    const core::PairingInvite read = parseInviteUri(text);
    EXPECT_EQ(read.id, invite.id);
    EXPECT_EQ(read.name, invite.name);
    EXPECT_EQ(read.addresses, invite.addresses);
    EXPECT_EQ(read.port, invite.port);
    EXPECT_EQ(read.fingerprint, invite.fingerprint);
    EXPECT_EQ(read.secret, invite.secret);
  }
  // An empty name is written as the bare key.
  EXPECT_EQ(parseInviteUri("tolka://pair?v=1&id=a&n&h=h&p=1&fp=f&s=s").name, "");
}

TEST(InviteUri, NamesWhatIsWrong) {
  // Each row pairs a broken invitation with a part of the message it must cause. The https rows
  // show that the scheme, the /web/ path and the # are all required. %2C is an escaped comma, so
  // that list has separators but no address, and 70000 is above 65535, the highest port.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tolka://other?v=1", "begins with neither tolka://pair? nor https://ADDRESS:PORT/web/#"},
      {"https://10.0.0.5:52530/v1/#v=1&id=a&h=h&p=1&fp=f&s=s", "begins with neither"},
      {"https://10.0.0.5:52530/web/?v=1&id=a&h=h&p=1&fp=f&s=s", "begins with neither"},
      {"http://10.0.0.5:52530/web/#v=1&id=a&h=h&p=1&fp=f&s=s", "begins with neither"},
      {"https://10.0.0.5:52530/web/#v=2&id=a&h=h&p=1&fp=f&s=s", "version 2"},
      {"tolka://pair?v=2&id=a&h=h&p=1&fp=f&s=s", "version 2"},
      {"tolka://pair?v=1&h=h&p=1&fp=f&s=s", "\"id\" is missing"},
      {"tolka://pair?v=1&id=a&h=%2C&p=1&fp=f&s=s", "names no address"},
      {"tolka://pair?v=1&id=a&h=h&p=70000&fp=f&s=s", "bad port 70000"},
      {"tolka://pair?v=1&id=a&h=h&p=1&fp=f", "\"s\" is missing"},
      {"tolka://pair?v=1&id=%zz&h=h&p=1&fp=f&s=s", "broken %-escape in \"id\""},
      {"tolka://pair?v=1&i%zz=a&h=h&p=1&fp=f&s=s", "broken %-escape in a parameter name"},
  };
  for (const auto& [uri, reason] : cases) {
    EXPECT_THAT([&] { parseInviteUri(uri); }, ThrowsMessage<UsageError>(HasSubstr(reason))) << uri;
  }
  // The secret never reaches the message, even when it is what is broken.
  EXPECT_THAT([] { parseInviteUri("tolka://pair?v=1&id=a&h=h&p=1&fp=f&s=Hush%zz"); },
              ThrowsMessage<UsageError>(AllOf(HasSubstr("\"s\""), Not(HasSubstr("Hush")))));
}

TEST(CommandLine, OptionsMayComeAnywhereAndValuesAreNeverArguments) {
  // The first "send" is the value of --to, so the second one is the command. After the bare "--"
  // everything is an argument, which is why "--help" ends up among them and help stays false.
  const CommandLine line = parseCommandLine({"--to", "send", "send", "a b", "--limit-rate=1M", "--", "--help"});
  EXPECT_EQ(line.command, "send");
  EXPECT_THAT(line.arguments, ElementsAre("a b", "--help"));
  EXPECT_EQ(line.option("--to"), "send");
  EXPECT_EQ(line.option("--limit-rate"), "1M");
  EXPECT_FALSE(line.help);
  // Transfer ids are base64url and may start with "-".
  EXPECT_THAT(parseCommandLine({"decline", "-pRGcYLNDTkZYAVEBhAmVA"}).arguments, ElementsAre("-pRGcYLNDTkZYAVEBhAmVA"));
  EXPECT_TRUE(parseCommandLine({"send", "-h"}).help);
  // A path from the root is an argument on Windows too, not a "/option".
  EXPECT_THAT(parseCommandLine({"send", "/photos/a.jpg"}).arguments, ElementsAre("/photos/a.jpg"));
}

TEST(CommandLine, ReadsRates) {
  // A bare number is taken as it is; K, M and G multiply by powers of 1024, in either case, as 2m
  // shows.
  EXPECT_EQ(parseRate("500"), 500);
  EXPECT_EQ(parseRate("500K"), 500 * 1024);
  EXPECT_EQ(parseRate("2m"), 2 * 1024 * 1024);
  EXPECT_EQ(parseRate("1G"), 1024 * 1024 * 1024);
  // These lack digits, are not above zero, hold a fraction or overflow: 9999999999999 times 2^30
  // is about 10^22, while a signed 64-bit number ends near 9.2 * 10^18.
  for (const char* bad : {"", "K", "0", "-5", "1.5M", "9999999999999G"}) {
    EXPECT_THROW(parseRate(bad), UsageError) << bad;
  }
}

// The list grows from none to one to three pairings, since leaving out --to is accepted only while
// there is exactly one to choose.
TEST(Config, ChoosesTheComputerByIdOrNameAndRefusesToGuess) {
  Config config;
  // Having no pairing is expected as a runtime_error, while the refusals further down are
  // UsageErrors, about how the command was given.
  EXPECT_THAT([&] { config.choose(std::nullopt); }, ThrowsMessage<std::runtime_error>(HasSubstr("Not paired")));
  config.pairings = {{"id-office", "Office", {}, 1, "", "", ""}};
  EXPECT_EQ(config.choose(std::nullopt).receiverId, "id-office");
  config.pairings.push_back({"id-home-1", "Home", {}, 1, "", "", ""});
  // The second Home makes that name ambiguous; its id still picks it out.
  config.pairings.push_back({"id-home-2", "Home", {}, 1, "", "", ""});

  EXPECT_EQ(config.choose("Office").receiverId, "id-office");
  EXPECT_EQ(config.choose("id-home-2").receiverId, "id-home-2");
  // No choice among several, a name that fits two and a name that fits none each get their own
  // message, and none falls back to some pairing.
  const std::vector<std::pair<std::optional<std::string>, std::string>> refused = {
      {std::nullopt, "Several computers are paired; choose one with --to"},
      {"Home", "Several paired computers are called \"Home\"; give its id"},
      {"Attic", "No paired computer is called \"Attic\""},
  };
  for (const auto& [to, reason] : refused) {
    EXPECT_THAT([&] { config.choose(to); }, ThrowsMessage<UsageError>(HasSubstr(reason))) << to.value_or("(none)");
  }
}

// On a terminal standard output and standard error are one screen: a saved path printed while
// the progress line stands would be glued onto it.
TEST(Progress, ClearsItsLineBeforeALineGoesToStandardOutputAndDrawsItAgain) {
  std::ostringstream errors, out;
  // The total is 100 bytes, so the 50 transferred below must show as 50%.
  Progress progress(errors, true, 100, 2);
  progress.transferred(50);
  ASSERT_THAT(errors.str(), HasSubstr(" 50%"));
  // The length so far marks where the output of print begins, so the checks below cannot be met by
  // the line drawn earlier.
  const std::size_t drawn = errors.str().size();
  progress.print(out, "/saved/a.txt");
  EXPECT_EQ(out.str(), "/saved/a.txt\n");
  // The carriage return goes to the start of the line and the escape sequence erases from there to
  // its end, so nothing of the progress line is left beside the path.
  EXPECT_EQ(errors.str().substr(drawn, 4), "\r\033[K");
  EXPECT_THAT(errors.str().substr(drawn + 4), HasSubstr(" 50%")) << "drawn again below";

  std::ostringstream quietErrors;
  // Quiet drops both the progress line and notes, even with the same second argument as above;
  // only the warning comes through, with a line end added.
  Progress quiet(quietErrors, true, 100, 2, Verbosity::quiet);
  quiet.transferred(50);
  quiet.note("Sending transfer");
  quiet.warn("Skipped a.txt: gone");
  EXPECT_EQ(quietErrors.str(), "Skipped a.txt: gone\n");
}

// The defaults let a test spell out only what matters to it: the name alone, or a size or
// modification time that differs.
SourceFile file(const std::string& name, std::int64_t size = 1, std::int64_t modified = 1) {
  return {"/data/" + name, name, {size, modified}};
}

TEST(Batches, StayWithinTheFileCountAndTheManifestSize) {
  std::vector<SourceFile> files;
  // Seven files with at most 3 to a batch split into 3, 3 and 1, so the last batch holds only f6.
  for (int i = 0; i < 7; ++i) files.push_back(file("f" + std::to_string(i)));
  const auto byCount = splitIntoBatches(files, 3);
  ASSERT_EQ(byCount.size(), 3u);
  EXPECT_EQ(byCount[0].size(), 3u);
  EXPECT_EQ(byCount[2].size(), 1u);
  EXPECT_EQ(byCount[2][0].name, "f6");

  std::vector<SourceFile> longNames;
  // Five names, from 'a' to 'e' repeated 200 times, are equally long, so any two entries take the
  // same room in a manifest.
  for (char c = 'a'; c < 'f'; ++c) longNames.push_back(file(std::string(200, c)));
  // The limit is measured from a real manifest, so it stays right if the format changes. Two
  // entries fit it exactly and a third does not, which gives batches of 2, 2 and 1 and shows that
  // the limit itself is still allowed.
  const std::size_t twoEntries = boost::json::serialize(manifestOf({longNames[0], longNames[1]})).size();
  // The file count of 10000 is far out of reach here, so only the size can split the list.
  const auto bySize = splitIntoBatches(longNames, 10000, twoEntries);
  ASSERT_EQ(bySize.size(), 3u);
  // Joining the batches again shows that splitting neither loses, repeats nor reorders a file.
  std::vector<std::string> inOrder;
  for (const auto& batch : bySize) {
    EXPECT_LE(boost::json::serialize(manifestOf(batch)).size(), twoEntries);
    for (const SourceFile& f : batch) inOrder.push_back(f.name);
  }
  EXPECT_THAT(inOrder, ElementsAre(longNames[0].name, longNames[1].name, longNames[2].name, longNames[3].name,
                                   longNames[4].name));
}

// The key lets a later run recognise an earlier send, so equal input must give an equal key, and
// each line below changes one thing that must give another.
TEST(TransferKey, IsTheSameOnlyForTheSameFilesToTheSameReceiver) {
  const std::vector<SourceFile> files = {file("a"), file("b")};
  const std::string key = transferKey("receiver", files);
  // The list is built afresh, so the key depends on what the entries say and not on the objects
  // themselves.
  EXPECT_EQ(transferKey("receiver", {file("a"), file("b")}), key);
  EXPECT_NE(transferKey("other", files), key);
  // The same two files in another order count as a different send.
  EXPECT_NE(transferKey("receiver", {file("b"), file("a")}), key);
  // Here b differs in size, 2 for 1, and on the next line in modification time only; a file
  // changed in either way must not continue the old transfer.
  EXPECT_NE(transferKey("receiver", {file("a"), file("b", 2)}), key);
  EXPECT_NE(transferKey("receiver", {file("a"), file("b", 1, 2)}), key);
}

TEST(FileNames, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  EXPECT_EQ(validUtf8("plain.txt"), "plain.txt");
  EXPECT_EQ(validUtf8("caf\xC3\xA9.jpg"), "caf\xC3\xA9.jpg");
  // The byte E9 opens a three-byte sequence in UTF-8, but a full stop follows, so it alone becomes
  // U+FFFD, written EF BF BD, and the rest of the name is kept.
  EXPECT_EQ(validUtf8("caf\xE9.jpg"), "caf\xEF\xBF\xBD.jpg");
  // A sequence cut off by the end of the text must not be read past that end; it is replaced too.
  EXPECT_EQ(validUtf8("\xC3"), "\xEF\xBF\xBD");
}

TEST(Sources, AFileNamedTwiceGoesOnceAndHardLinksGoUnderEachName) {
  namespace fs = std::filesystem;
  const test::TempDir root;
  fs::create_directories(root / "album/sub");
  for (const char* name : {"album/a.jpg", "album/b.jpg", "album/sub/c.jpg", "album/sub-d.jpg"}) {
    std::ofstream(root / name) << name;
  }
  // A relative target is resolved from the link's own folder, so this points to album/a.jpg
  // wherever the temporary folder lies.
  fs::create_symlink("a.jpg", root / "album/link.jpg");
  fs::create_symlink("sub", root / "album/linked-folder");
  // A hard link is a full name of the file, with no target to follow, so unlike link.jpg it is
  // expected as a file of its own.
  fs::create_hard_link(root / "album/b.jpg", root / "album/hard.jpg");
  fs::create_symlink(root / "album", root / "elsewhere");

  // All five arguments lead into the same album: by a trailing slash, directly, through "..", and
  // twice through the elsewhere link. The first already covers everything, so the other four must
  // add nothing.
  const Sources sources =
      collectSources({(root / "album/").string(), (root / "album/a.jpg").string(),
                      (root / "album/../album/sub/c.jpg").string(), (root / "elsewhere/b.jpg").string(),
                      (root / "elsewhere").string()});
  std::vector<std::string> names;
  for (const SourceFile& file : sources.files) names.push_back(file.name);
  // The link to a.jpg is a.jpg again, and the linked folder is not walked. The folder sub comes
  // before sub-d.jpg, as paths sort, though '-' sorts before '/' as a byte.
  EXPECT_THAT(names, ElementsAre("a.jpg", "b.jpg", "hard.jpg", "c.jpg", "sub-d.jpg"));
  // A repeated file is dropped silently; reporting it as skipped would make a complete send look
  // incomplete.
  EXPECT_THAT(sources.skipped, ::testing::IsEmpty());
}

TEST(Sources, WhatIsNoReadableFileIsSkippedWithItsReasonAndTheRestStays) {
  namespace fs = std::filesystem;
  const test::TempDir root;
  fs::create_directories(root / "album/inner");
  std::ofstream(root / "album/a.jpg") << "a";
  std::ofstream(root / "album/inner/z.jpg") << "z";
  // Opening a pipe for reading normally blocks until someone writes, so it has to be recognised by
  // its type and not by trying to read it.
  ASSERT_EQ(mkfifo((root / "album/pipe").c_str(), 0600), 0);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (root / "album/socket").string();
  // sun_path is a fixed array. The strict comparison leaves room for the terminating zero, which
  // copy does not write and which comes from the zeroed address.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  // Binding is what creates the socket among the files; nothing needs to listen on it.
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  fs::create_symlink("gone.jpg", root / "album/dangling.jpg");
  // A link is judged by what it leads to, so this one is reported as a device, while the dangling
  // link above gets a reason of its own.
  fs::create_symlink("/dev/null", root / "album/device");

  const Sources sources = collectSources({(root / "album").string(), (root / "missing.jpg").string(), "/dev/zero"});
  // Closing before the first assertion on the result keeps the descriptor from leaking when that
  // assertion ends the test early.
  close(listening);
  ASSERT_EQ(sources.files.size(), 2u);
  EXPECT_EQ(sources.files[0].name, "a.jpg");
  EXPECT_EQ(sources.files[1].name, "z.jpg");
  std::map<std::string, std::string> skipped;
  for (const SkippedSource& s : sources.skipped) {
    // emplace refuses a name that is already there, so a source reported twice fails here and does
    // not vanish in the map.
    EXPECT_TRUE(skipped.emplace(fs::path(s.path).filename().string(), s.reason).second) << s.path << " twice";
  }
  // Comparing whole maps catches a missing entry, an extra one and a wrong reason alike. The keys
  // are bare file names, so /dev/zero appears as zero.
  const std::map<std::string, std::string> expected = {
      {"pipe", "a named pipe, not a file"},        {"socket", "a socket, not a file"},
      {"dangling.jpg", "a link that leads nowhere"}, {"device", "a device, not a file"},
      {"missing.jpg", "No such file or directory"}, {"zero", "a device, not a file"},
  };
  EXPECT_EQ(skipped, expected);
}

}  // namespace
}  // namespace tolka::send
