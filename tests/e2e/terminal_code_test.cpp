// The pairing code the terminal draws, read the way a phone's camera reads it off a screen: the
// text drawn as a terminal shows it, on a light and on a dark theme, and decoded by zbarimg.
#include "core/files.h"
#include "core/invite.h"
#include "tests/e2e/e2e_fixture.h"
#include "tools/tolka-receiver/qr_text.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <sstream>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;

// What zbarimg reads from `text` drawn by a terminal with `theme`; "" when it finds no code.
std::string decodeAsShown(const std::string& text, const std::string& theme) {
  const test::TempDir dir;
  core::writeFileAtomic(dir / "screen.txt", text);
  ChildProcess render({"python3", TOLKA_RENDER_TERMINAL, (dir / "screen.txt").string(), (dir / "screen.png").string(), theme},
                      {});
  EXPECT_EQ(render.waitExit(30s), 0) << render.errors();
  ChildProcess zbar({"zbarimg", "--raw", "-q", (dir / "screen.png").string()}, {});
  zbar.waitExit(30s);
  std::string decoded = zbar.output();
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  return decoded;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();  // a terminal's line ends
    lines.push_back(line);
  }
  return lines;
}

// The characters a line shows, its colour codes left out.
std::size_t shownWidth(const std::string& line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b') {
      i = line.find('m', i);
      continue;
    }
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++width;
  }
  return width;
}

TEST(TerminalCode, ALongInvitationFitsEightyByTwentyFourAndReadsOnLightAndDarkThemes) {
  // A long name and a long address: the code grows with them.
  const core::PairingInvite invite{"PuNpF7CkV_mgIpKbhYiVRw", "Living-room computer", {"192.168.100.200", "10.0.0.5"},
                                   52530, "smWUlIRJre4nYz36Eb12yQ-IYAJyhz-wkEH73KK1sEU", "Vf3kQ9zLw2Xc8Rt5Yp1NbA"};
  const std::string address = invite.toPageAddress();
  const std::string code = tools::qrTerminalText(address);
  const std::vector<std::string> lines = linesOf(code);
  // 24 rows: the code and the row the cursor waits on.
  EXPECT_LE(lines.size(), 23u);
  for (const std::string& line : lines) EXPECT_LE(shownWidth(line), 80u);
  for (const std::string theme : {"light", "dark"}) {
    // Compared, not printed: the address holds the pairing secret.
    EXPECT_TRUE(decodeAsShown(code, theme) == address) << "not read on a " << theme << " terminal";
  }
}

TEST(ReceiverOnATerminal, DrawsTheCodeOfThePageAddressLastForThePhonesCamera) {
  const test::TempDir home;
  // script gives the receiver a terminal of its own, as a user's would be.
  ChildProcess receiver({"script", "--quiet", "--return", "--command", receiverProgram(), "/dev/null"},
                        {{"TOLKA_HOME", home.path().string()}, {"TOLKA_LOOPBACK", "1"}});
  // The code comes after the texts; it is square, so its first row tells how many rows follow.
  std::vector<std::string> code;
  std::string address;
  const auto drawnWhole = [&](const std::string& out) {
    const std::vector<std::string> lines = linesOf(out);
    const auto page = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("https://127.0.0.1:");
    });
    if (page == lines.end()) return false;
    const auto renew = std::find_if(page, lines.end(), [](const std::string& line) {
      return line.find("type pair for a new one") != std::string::npos;
    });
    if (renew == lines.end()) return false;
    const auto codeEnd = std::find_if(renew + 1, lines.end(), [](const std::string& line) {
      return !line.starts_with("\x1b[30;47m");
    });
    address = *page;
    code.assign(renew + 1, codeEnd);
    return !code.empty() && code.size() == (shownWidth(code.front()) + 1) / 2;
  };
  ASSERT_TRUE(receiver.waitForOutput(drawnWhole, 20s)) << "no whole code after the texts: " << receiver.errors();
  EXPECT_LE(code.size(), 23u);
  std::string drawn;
  for (const std::string& line : code) drawn += line + "\n";
  for (const std::string theme : {"light", "dark"}) {
    EXPECT_TRUE(decodeAsShown(drawn, theme) == address) << "the code holds the page's address (" << theme << ")";
  }
  receiver.write("quit\n");
  EXPECT_EQ(receiver.waitExit(10s), 0) << receiver.errors();
}

}  // namespace
}  // namespace tolka::e2e
