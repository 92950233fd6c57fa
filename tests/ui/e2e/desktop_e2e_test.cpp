// The desktop program on a real X server (Xvfb) with a real tray host (trayer) and a real
// notification daemon (dunst) on a private session bus, driven by tolka-send and xdotool.
#include "tests/e2e/child_process.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Before Xlib, whose macros (None, Status) would rename ZXing's members.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <arpa/inet.h>
#include <csignal>
#include <fstream>
#include <regex>
#include <set>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace tolka::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return done();
}

// The first line a program prints, for those that announce an address or a number.
std::string firstLine(ChildProcess& process) {
  process.waitForOutput([](const std::string& text) { return text.find('\n') != std::string::npos; }, 10s);
  const std::string text = process.output();
  return text.substr(0, text.find('\n'));
}


// The screen's pixels as 0xRRGGBB.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A rectangle on the screen, edges included.
struct Area {
  int left = 0, top = 0, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  int width() const { return right - left + 1; }
  int centreX() const { return (left + right) / 2; }
  int centreY() const { return (top + bottom) / 2; }
};

constexpr std::uint32_t accent = 0x2DD4BF;

// The lowest filled button of the colour in the area: its bottom row is the lowest row with at least
// `least` pixels of the colour, its width the longest run there (a quiet button's text in the same
// colour beside it does not count), its top where the colour ends above the run's left end.
Area lowestBlock(const Screen& screen, const Area& within, std::uint32_t colour, int least = 10) {
  for (int y = within.bottom; y >= within.top; --y) {
    int bestLeft = 0, bestLength = 0, runLeft = 0, runLength = 0;
    for (int x = within.left; x <= within.right; ++x) {
      if (screen.at(x, y) != colour) {
        runLength = 0;
        continue;
      }
      if (runLength++ == 0) runLeft = x;
      if (runLength > bestLength) {
        bestLength = runLength;
        bestLeft = runLeft;
      }
    }
    if (bestLength < least) continue;
    const int column = bestLeft + 3;
    int top = y;
    while (top > within.top && screen.at(column, top - 1) == colour) --top;
    return {bestLeft, top, bestLeft + bestLength - 1, y};
  }
  return {};
}

std::string decodeQr(const Screen& screen) {
  std::vector<std::uint8_t> grey(screen.pixels.size());
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const std::uint32_t p = screen.pixels[i];
    grey[i] = static_cast<std::uint8_t>(((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000);
  }
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  const auto result =
      ZXing::ReadBarcode(ZXing::ImageView(grey.data(), screen.width, screen.height, ZXing::ImageFormat::Lum), hints);
  return result.isValid() ? result.text() : std::string();
}

class DesktopEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "trayer", "dunst", "dbus-daemon", "xdotool"}) {
      if (!installed(program)) GTEST_SKIP() << program << " is not installed; the desktop end-to-end test needs it";
    }
    for (const char* folder : {"home", "data", "config", "run", "files"}) fs::create_directories(root_.path() / folder);
    fs::permissions(root_.path() / "run", fs::perms::owner_all);

    xvfb_ = start({"Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
    const std::string display = firstLine(*xvfb_);
    if (display.empty()) GTEST_SKIP() << "Xvfb cannot run here: " << xvfb_->errors();
    environment_["DISPLAY"] = ":" + display;
    // A bus of the test's own that starts no services by itself, so only this test's dunst answers.
    // Its socket is a file, so that a program in another network namespace reaches it too.
    const fs::path busConfig = root_.path() / "bus.conf";
    std::ofstream(busConfig) << "<busconfig><type>session</type><listen>unix:dir=/tmp</listen><auth>EXTERNAL</auth>"
                                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    bus_ = start({"dbus-daemon", "--config-file=" + busConfig.string(), "--nofork", "--print-address=1"});
    environment_["DBUS_SESSION_BUS_ADDRESS"] = firstLine(*bus_);
    ASSERT_FALSE(environment_["DBUS_SESSION_BUS_ADDRESS"].empty()) << bus_->errors();

    const fs::path script = root_.path() / "record-notification.sh";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s\\n' \"$2\" \"$3\" >> '" << notifications().string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const fs::path dunstrc = root_.path() / "dunstrc";
    std::ofstream(dunstrc) << "[global]\n    timeout = 0\n[record]\n    appname = \"Tolka\"\n    script = \"" << script.string()
                           << "\"\n";
    dunst_ = start({"dunst", "-config", dunstrc.string()});
    // The program asks the daemon once, at its start; it must be there by then.
    ASSERT_TRUE(eventually([this] { return run({"dunstctl", "is-paused"}) == "false"; })) << dunst_->errors();
    if (statusNotifierTray()) {
      trayer_ = start({TOLKA_STATUS_NOTIFIER_HOST});
      ASSERT_EQ(firstLine(*trayer_), "ready") << trayer_->errors();
      return;
    }
    trayer_ = start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "64",
                     "--heighttype", "pixel", "--height", "32", "--SetDockType", "true"});
    ASSERT_TRUE(eventually([this] { return !xdotool({"search", "--class", "trayer"}).empty(); }))
        << "trayer did not start: " << trayer_->errors();
  }

  // The tray host: an XEmbed tray (trayer) unless a status-notifier host is wanted instead.
  virtual bool statusNotifierTray() const { return false; }

  void TearDown() override {
    for (auto* process : {&desktop_, &trayer_, &dunst_, &bus_, &xvfb_}) process->reset();
  }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv) {
    return std::make_unique<ChildProcess>(argv, environment_);
  }

  // A tool's output, trimmed; empty when it printed nothing.
  std::string run(const std::vector<std::string>& argv) {
    ChildProcess process(argv, environment_);
    process.waitExit(10s);
    std::string text = process.output();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
  }

  std::string xdotool(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv);
  }

  std::string visibleWindow() { return xdotool({"search", "--onlyvisible", "--name", "^Tolka$"}); }

  // Pairs tolka-send with the headless receiver on the same data folder, answering at its
  // console.
  void pairThroughTheReceiver() {
    auto receiver = start({TOLKA_RECEIVER_BINARY});
    EXPECT_TRUE(receiver->waitForOutputText("tolka://pair?", 20s)) << receiver->errors();
    const std::string output = receiver->output();
    const auto begin = output.find("tolka://pair?");
    const std::string invitation = output.substr(begin, output.find_first_of(" \n", begin) - begin);
    auto sender = send({"pair", invitation, "--name", "Test laptop"});
    EXPECT_TRUE(receiver->waitForOutputText("[y/N]", 20s));
    receiver->write("y\n");
    EXPECT_EQ(sender->waitExit(30s), 0) << sender->errors();
    receiver->write("quit\n");
    EXPECT_EQ(receiver->waitExit(20s), 0);
  }

  // The TCP port the process listens on; 0 when none. Another program may hold the usual port,
  // so the desktop program need not listen where the receiver did.
  static int listeningPort(const std::string& pid) {
    std::set<std::string> sockets;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd", error)) {
      const std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    // The tables of the process's own network namespace, which need not be the test's.
    for (const char* table : {"/net/tcp", "/net/tcp6"}) {
      std::ifstream lines("/proc/" + pid + table);
      std::string line;
      std::getline(lines, line);
      while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, skip, inode;
        fields >> slot >> local >> remote >> state;
        for (int field = 0; field < 5; ++field) fields >> skip;
        fields >> inode;
        if (state == "0A" && sockets.count(inode)) return std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
      }
    }
    return 0;
  }

  // Points tolka-send's pairing at the port the desktop program listens on.
  void pointSenderAt(int port) {
    const fs::path config = root_.path() / "config" / "tolka-send" / "config.json";
    const std::string text = readFile(config);
    std::ofstream(config) << std::regex_replace(text, std::regex("\"port\": *[0-9]+"), "\"port\":" + std::to_string(port));
  }

  // Starts the desktop program and points tolka-send at it; its window's id goes to window.
  void startDesktopForTheSender(std::string& window) {
    desktop_ = start({TOLKA_DESKTOP_BINARY});
    ASSERT_TRUE(eventually([&] { return !(window = visibleWindow()).empty(); })) << desktop_->errors();
    int port = 0;
    ASSERT_TRUE(eventually([&] { return (port = listeningPort(xdotool({"getwindowpid", window}))) > 0; }));
    pointSenderAt(port);
  }

  std::unique_ptr<ChildProcess> send(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{TOLKA_SEND_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start(argv);
  }

  fs::path makeFile(const std::string& name) {
    const fs::path file = root_.path() / "files" / name;
    std::ofstream(file) << "contents of " << name;
    return file;
  }

  // Another program takes the keyboard focus: here the root window, as no window manager runs.
  void focusElsewhere() {
    Display* display = XOpenDisplay(environment_["DISPLAY"].c_str());
    ASSERT_NE(display, nullptr);
    XSetInputFocus(display, DefaultRootWindow(display), RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
  }

  // What the window manager's close button does: WM_DELETE_WINDOW to the window.
  void closeWindow(const std::string& windowId) {
    Display* display = XOpenDisplay(environment_["DISPLAY"].c_str());
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = std::stoul(windowId);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
    XCloseDisplay(display);
  }


  Screen screenshot() {
    Screen screen;
    Display* display = XOpenDisplay(environment_["DISPLAY"].c_str());
    if (!display) return screen;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XImage* image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
      screen.width = image->width;
      screen.height = image->height;
      screen.pixels.resize(static_cast<std::size_t>(screen.width) * screen.height);
      for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) screen.pixels[y * screen.width + x] = XGetPixel(image, x, y) & 0xFFFFFF;
      }
      XDestroyImage(image);
    }
    XCloseDisplay(display);
    return screen;
  }

  // Where the window is on the screen.
  Area windowArea(const std::string& window) {
    std::map<std::string, int> values;
    std::istringstream lines(xdotool({"getwindowgeometry", "--shell", window}));
    std::string line;
    while (std::getline(lines, line)) {
      const auto equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
    }
    return {values["X"], values["Y"], values["X"] + values["WIDTH"] - 1, values["Y"] + values["HEIGHT"] - 1};
  }

  // Clicks a point of the screen, then takes the pointer off the window so no hover colours stay.
  void clickAt(int x, int y) {
    xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    xdotool({"mousemove", "1595", "995"});
    std::this_thread::sleep_for(400ms);
  }

  // The lowest accent-filled button in the area, waited for.
  Area accentButton(const Area& within, const std::function<bool(const Area&)>& wanted = [](const Area&) { return true; }) {
    Area found;
    eventually([&] {
      found = lowestBlock(screenshot(), within, accent);
      return !found.empty() && wanted(found);
    });
    return found;
  }

  // The pairing code on the screen, once one that begins with `prefix` shows; empty when none does.
  std::string shownCode(const std::string& prefix) {
    std::string code;
    eventually([&] { return (code = decodeQr(screenshot())).starts_with(prefix); });
    return code.starts_with(prefix) ? code : std::string();
  }

  // The card opens with the keyboard on its choice of code, the camera's first: Right takes the
  // app's. The pointer rests on the window (not clicking) so that the keys go to it.
  void chooseAppCode(const Area& window) {
    xdotool({"mousemove", std::to_string(window.centreX()), std::to_string(window.centreY())});
    xdotool({"key", "Right"});
  }

  // A fresh installation started in a network namespace of the test's own (not limited to
  // loopback, so the first-run page shows), where the phone reaches it at 10.203.0.1: its
  // first-run page continued and the guide's four pages through to the pairing card, whose
  // camera code is read from the screen. Skips where there is no such namespace.
  struct ProgramInItsOwnNetwork {
    std::string pid;
    Area area;
    std::string webAddress;
  };
  void cameraCodeInItsOwnNetwork(ProgramInItsOwnNetwork& shown) {
    std::string& pid = shown.pid;
    Area& area = shown.area;
  const auto namespaces = [this] {
    ChildProcess probe({"unshare", "--net", "true"}, environment_);
    return probe.waitExit(10s) == 0;
  };
  if (!installed("unshare") || !installed("nsenter") || !installed("ip") || geteuid() != 0 || !namespaces()) {
    GTEST_SKIP() << "needs root, unshare, nsenter and ip for a network namespace of its own";
  }
  environment_["TOLKA_LOOPBACK"] = "";
  desktop_ = start({"unshare", "--net", "sh", "-c",
                    "ip link set lo up && ip addr add 10.203.0.1/32 dev lo && exec \"$0\"", TOLKA_DESKTOP_BINARY});
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = visibleWindow()).empty(); })) << desktop_->errors();
  pid = xdotool({"getwindowpid", window});
  area = windowArea(window);
  ASSERT_GT(area.width(), 600);
  std::this_thread::sleep_for(1s);

  // A fresh installation: the first-run page, and the service waits for its "Continue".
  EXPECT_EQ(listeningPort(pid), 0);
  const Area proceed = accentButton(area);
  ASSERT_FALSE(proceed.empty()) << "no Continue button";
  EXPECT_LT(proceed.centreX(), area.centreX()) << "Continue sits at the left of the centred column";
  clickAt(proceed.centreX(), proceed.centreY());
  ASSERT_TRUE(eventually([&] { return listeningPort(pid) > 0; })) << desktop_->errors();

  // The guide opens by itself: four pages, the last button "Pair a phone" brings the code.
  for (int page = 0; page < 4; ++page) {
    const Area next = accentButton(area);
    ASSERT_FALSE(next.empty()) << "no main button on guide page " << page + 1;
    clickAt(next.centreX(), next.centreY());
  }
  // First the camera's code: the page's address on this computer.
  shown.webAddress = shownCode("https://10.203.0.1:");
  ASSERT_FALSE(shown.webAddress.empty()) << "no camera code on the screen";
  }

  // Runs tolka-send inside the network namespace of the desktop program.
  std::unique_ptr<ChildProcess> sendFromNamespace(const std::string& pid, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"nsenter", "--net=/proc/" + pid + "/ns/net", TOLKA_SEND_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return start(argv);
  }

  fs::path notifications() const { return root_.path() / "notifications.txt"; }
  fs::path saveDir() const { return root_.path() / "home" / "Tolka"; }

  test::TempDir root_;
  std::map<std::string, std::string> environment_{{"HOME", (root_.path() / "home").string()},
                                                  {"XDG_DATA_HOME", (root_.path() / "data").string()},
                                                  {"XDG_CONFIG_HOME", (root_.path() / "config").string()},
                                                  {"XDG_RUNTIME_DIR", (root_.path() / "run").string()},
                                                  {"TOLKA_LOOPBACK", "1"},
                                                  {"TOLKA_HOME", ""},
                                                  {"QT_QPA_PLATFORM", "xcb"},
                                                  {"WAYLAND_DISPLAY", ""}};
  std::unique_ptr<ChildProcess> xvfb_, bus_, dunst_, trayer_, desktop_;
};

TEST_F(DesktopEndToEnd, StartedWhileTheReceiverRunsSaysWhyInAWindowAndEnds) {
  auto receiver = start({TOLKA_RECEIVER_BINARY});
  ASSERT_TRUE(receiver->waitForOutputText("tolka://pair?", 20s)) << receiver->errors();

  desktop_ = start({TOLKA_DESKTOP_BINARY});
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = visibleWindow()).empty(); })) << desktop_->errors();
  EXPECT_FALSE(desktop_->waitExit(500ms)) << "it ended before the window was read";
  // Without a window manager the keyboard goes to the window under the pointer.
  xdotool({"mousemove", "--window", window, "40", "20"});
  std::this_thread::sleep_for(300ms);
  xdotool({"key", "Return"});
  EXPECT_EQ(desktop_->waitExit(10s), 3);
  EXPECT_THAT(desktop_->errors(), testing::HasSubstr("Tolka is already running as tolka-receiver (pid "));

  receiver->write("quit\n");
  EXPECT_EQ(receiver->waitExit(20s), 0);
}

TEST_F(DesktopEndToEnd, ReceivesNotifiesHidesToTheTrayComesBackAndQuits) {
  pairThroughTheReceiver();

  desktop_ = start({TOLKA_DESKTOP_BINARY});
  std::string window;
  ASSERT_TRUE(eventually([&] { return !(window = visibleWindow()).empty(); })) << desktop_->errors();
  const std::string pid = xdotool({"getwindowpid", window});
  int port = 0;
  ASSERT_TRUE(eventually([&] { return (port = listeningPort(pid)) > 0; }));
  pointSenderAt(port);

  // With the window in front, a file arrives without a notification.
  const auto first = send({"send", makeFile("first.txt").string()});
  ASSERT_EQ(first->waitExit(30s), 0) << first->errors();
  EXPECT_TRUE(eventually([this] { return fs::exists(saveDir() / "first.txt"); }));

  // With the focus elsewhere, the next one is announced by the notification daemon.
  focusElsewhere();
  ASSERT_TRUE(eventually([&] { return xdotool({"getwindowfocus"}) != window; }));
  std::this_thread::sleep_for(300ms);
  const auto second = send({"send", makeFile("second.txt").string()});
  ASSERT_EQ(second->waitExit(30s), 0) << second->errors();
  EXPECT_TRUE(fs::exists(saveDir() / "second.txt"));
  ASSERT_TRUE(eventually([this] { return !readFile(notifications()).empty(); }))
      << dunst_->errors() << desktop_->errors() << readFile(root_.path() / "data/Tolka/Tolka/logs/tolka.log");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(readFile(notifications()), "Received second.txt from Test laptop|Click to see it in Tolka.\n");
  // Clicking it (the daemon's default action) brings the window to the front. With no window
  // manager, X honours a focus request only if it is newer than the last focus change, so the
  // pointer passes over the window first, as a user's hand on the way to the notification would.
  xdotool({"mousemove", "--window", window, "20", "20"});
  std::this_thread::sleep_for(300ms);
  run({"dunstctl", "action", "0"});
  EXPECT_TRUE(eventually([&] { return xdotool({"getwindowfocus"}) == window; })) << desktop_->errors();

  // Closing the window keeps the program and its tray icon.
  closeWindow(window);
  ASSERT_TRUE(eventually([this] { return visibleWindow().empty(); }));
  EXPECT_FALSE(desktop_->waitExit(1s).has_value());
  // With the window hidden, the program's one window on screen is its icon inside the tray.
  const std::string trayIcon = xdotool({"search", "--onlyvisible", "--classname", "tolka_desktop"});
  ASSERT_FALSE(trayIcon.empty()) << "no tray icon";
  ASSERT_EQ(trayIcon.find('\n'), std::string::npos) << trayIcon;

  // A second start brings the window back and ends at once.
  auto again = start({TOLKA_DESKTOP_BINARY});
  EXPECT_EQ(again->waitExit(10s), 0) << again->errors();
  EXPECT_TRUE(eventually([this] { return !visibleWindow().empty(); }));

  // "Quit Tolka" from the tray menu ends the program and frees the port.
  xdotool({"mousemove", "--window", trayIcon, "8", "8", "click", "3"});
  std::this_thread::sleep_for(700ms);
  xdotool({"key", "Up", "Return"});
  EXPECT_EQ(desktop_->waitExit(20s), 0) << desktop_->errors();

  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int reuse = 1;
  ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
  EXPECT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << "port " << port << " is still taken";
  ::close(probe);
}

// As a screen reader finds them: the received files are items of the window on the
// accessibility bus, named by their file names, and the keyboard moves among them and opens one.
TEST_F(DesktopEndToEnd, ScreenReaderFindsTheReceivedFilesAndTheKeyboardOpensOne) {
  if (!installed("/usr/libexec/at-spi-bus-launcher") ||
      std::system("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "needs at-spi2-core and python3-pyatspi";
  }
  // The launcher's own bus and registry would hold its output open: they write nowhere. On
  // SIGTERM it ends them too, however the test ends.
  struct Launcher {
    std::unique_ptr<ChildProcess> process;
    ~Launcher() {
      process->signal(SIGTERM);
      process->waitExit(5s);
    }
  } accessibilityBus{start({"sh", "-c", "exec /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1"})};
  // Files are opened by xdg-open: this one writes down what it was asked to open.
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  const fs::path opened = root_.path() / "opened.txt";
  std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  environment_["PATH"] = bin.string() + ":" + std::getenv("PATH");
  environment_["QT_ACCESSIBILITY"] = "1";
  environment_["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1";
  pairThroughTheReceiver();

  std::string window;
  ASSERT_NO_FATAL_FAILURE(startDesktopForTheSender(window));
  for (const char* name : {"alpha.txt", "beta.txt"}) {
    const auto sent = send({"send", makeFile(name).string()});
    ASSERT_EQ(sent->waitExit(30s), 0) << sent->errors();
  }

  const auto reader = [this](const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"/usr/bin/python3", TOLKA_READ_FILES_SCRIPT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess process(argv, environment_);
    const auto status = process.waitExit(20s);
    return std::pair{status && *status == 0, process.output() + process.errors()};
  };
  // Newest first, each with its size and date.
  std::string items;
  EXPECT_TRUE(eventually([&] {
    items = reader({"list"}).second;
    return std::regex_search(items, std::regex("^beta\\.txt\\|20 B · .+\nalpha\\.txt\\|21 B · .+\n$"));
  }, 30s)) << items << desktop_->errors();

  // The reader puts the keyboard on the newest file; Right moves to the next one and Enter opens it.
  const auto [focused, said] = reader({"focus", "beta.txt"});
  ASSERT_TRUE(focused) << said;
  xdotool({"mousemove", "--window", window, "600", "400"});
  std::this_thread::sleep_for(300ms);
  xdotool({"key", "Right", "Return"});
  EXPECT_TRUE(eventually([&] { return readFile(opened) == (saveDir() / "alpha.txt").string() + "\n"; }))
      << readFile(opened);
}

// Desktops with a status-notifier tray (KDE, and GNOME with its extension) read the tooltip over
// the bus; the host here prints each one it is shown.
class DesktopWithStatusNotifierTray : public DesktopEndToEnd {
 protected:
  bool statusNotifierTray() const override { return true; }
};

TEST_F(DesktopWithStatusNotifierTray, TrayTooltipSaysWhatArrived) {
  pairThroughTheReceiver();
  std::string window;
  ASSERT_NO_FATAL_FAILURE(startDesktopForTheSender(window));
  EXPECT_TRUE(trayer_->waitForOutputText("tooltip: Tolka|", 15s)) << trayer_->output() << trayer_->errors();

  const auto sent = send({"send", makeFile("holiday.jpg").string()});
  ASSERT_EQ(sent->waitExit(30s), 0) << sent->errors();
  EXPECT_TRUE(trayer_->waitForOutputText("tooltip: Tolka: received holiday.jpg from Test laptop|", 15s))
      << trayer_->output() << trayer_->errors();
}

// A new user's first minutes, through the real window: the first-run page, the guide, the QR code
// read from the screen, the phone's request approved with "Pair", a file received, and the phone
// removed again.
TEST_F(DesktopEndToEnd, FirstRunGuidePairingThroughTheWindowAndRemoval) {
  ProgramInItsOwnNetwork shown;
  cameraCodeInItsOwnNetwork(shown);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto& [pid, area, webAddress] = shown;
  // Then the same invitation for the app.
  chooseAppCode(area);
  const std::string invitation = shownCode("tolka://pair?");
  ASSERT_FALSE(invitation.empty()) << "no app code on the screen after choosing it";
  // Compared without printing: the invitation is never written to the output.
  EXPECT_TRUE(webAddress.substr(webAddress.find("/web/#") + 6) == invitation.substr(invitation.find('?') + 1))
      << "the two codes carry different invitations";

  // The phone asks; the window's "Pair" answers.
  auto pairing = sendFromNamespace(pid, {"pair", invitation, "--name", "Test laptop"});
  ASSERT_TRUE(eventually([&] { return decodeQr(screenshot()).empty(); })) << "the request did not replace the card";
  const Area pair = accentButton(area);
  ASSERT_FALSE(pair.empty()) << "no Pair button";
  EXPECT_GT(pair.centreX(), area.centreX()) << "Pair is the right one of the two answers";
  clickAt(pair.centreX(), pair.centreY());
  ASSERT_EQ(pairing->waitExit(30s), 0) << pairing->errors();

  // "Paired with Test laptop": one button across the message; "Done" closes it.
  const Area done = accentButton(area, [](const Area& button) { return button.width() > 300; });
  ASSERT_GT(done.width(), 300) << "no single Done button after pairing";
  clickAt(done.centreX(), done.centreY());

  const auto sent = sendFromNamespace(pid, {"send", makeFile("hello.txt").string()});
  ASSERT_EQ(sent->waitExit(30s), 0) << sent->errors();
  EXPECT_TRUE(eventually([this] { return fs::exists(saveDir() / "hello.txt"); }));
  EXPECT_EQ(readFile(saveDir() / "hello.txt"), "contents of hello.txt");

  // Phones, above Settings, above "Pair a phone" at the foot of the sidebar.
  const Area sidebar{area.left, area.top, area.left + 247, area.bottom};
  const Area pairButton = accentButton(sidebar, [&](const Area& button) { return button.width() > 150; });
  ASSERT_FALSE(pairButton.empty()) << "no Pair a phone button in the sidebar";
  clickAt(area.left + 100, pairButton.top - 86);

  // "Remove" is the outlined button at the right end of the one phone card.
  std::this_thread::sleep_for(500ms);
  const Screen screen = screenshot();
  const std::uint32_t card = 0x151C1F, outline = 0x29343A;
  const int probeX = area.right - 40;
  int cardTop = -1, cardBottom = -1;
  for (int y = area.top + 60; y < area.top + 400 && (cardTop < 0 || cardBottom < 0); ++y) {
    if (cardTop < 0 && screen.at(probeX, y) == card) cardTop = y;
    if (cardTop >= 0 && screen.at(probeX, y) != card) cardBottom = y - 1;
  }
  ASSERT_GT(cardBottom, cardTop) << "no phone card";
  const int rowY = (cardTop + cardBottom) / 2;
  int buttonRight = -1;
  for (int x = probeX; x > area.left + 248; --x) {
    if (screen.at(x, rowY) == outline) {
      buttonRight = x;
      break;
    }
  }
  ASSERT_GT(buttonRight, 0) << "no Remove button";
  clickAt(buttonRight - 30, rowY);

  // The question's primary answer, "Remove".
  // Left of it, the sidebar keeps its own accent button.
  const Area remove = accentButton({area.left + 248, area.top, area.right, area.bottom});
  ASSERT_FALSE(remove.empty()) << "no Remove answer";
  clickAt(remove.centreX(), remove.centreY());
  ASSERT_TRUE(eventually([&] {
    const auto refused = sendFromNamespace(pid, {"send", makeFile("after.txt").string()});
    const auto status = refused->waitExit(30s);
    return status && *status != 0;
  })) << "the removed phone can still send";
  EXPECT_FALSE(fs::exists(saveDir() / "after.txt"));
}

// A phone with no app: the camera's code read from the screen opens the page in the phone's
// browser (headless Chromium in the program's namespace), the window's "Pair" approves it, and a
// file sent from the page arrives byte for byte.
TEST_F(DesktopEndToEnd, PhonePageFromTheCameraCodePairsThroughTheWindowAndSends) {
  if (std::string(TOLKA_NODE).empty() || !fs::exists("/usr/bin/chromium")) {
    GTEST_SKIP() << "needs node and /usr/bin/chromium for the phone's browser";
  }
  ProgramInItsOwnNetwork shown;
  cameraCodeInItsOwnNetwork(shown);
  if (IsSkipped() || HasFatalFailure()) return;
  const auto& [pid, area, webAddress] = shown;

  const fs::path file = root_.path() / "files" / "from the page.bin";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 300000; ++i) out.put(static_cast<char>((i * 7919) ^ (i >> 8)));
  }
  // The address goes in on standard input: it holds the pairing secret.
  auto phone = start({"nsenter", "--net=/proc/" + pid + "/ns/net", TOLKA_NODE, TOLKA_WEB_PHONE_SCRIPT, file.string()});
  phone->write(webAddress + "\n");
  ASSERT_TRUE(phone->waitForOutputText("asked", 60s)) << phone->errors();
  ASSERT_TRUE(eventually([&] { return decodeQr(screenshot()).empty(); })) << "the request did not replace the card";
  const Area pair = accentButton(area);
  ASSERT_FALSE(pair.empty()) << "no Pair button";
  clickAt(pair.centreX(), pair.centreY());

  ASSERT_EQ(phone->waitExit(90s), 0) << phone->output() << phone->errors();
  EXPECT_TRUE(eventually([this] { return fs::exists(saveDir() / "from the page.bin"); }));
  EXPECT_TRUE(readFile(saveDir() / "from the page.bin") == readFile(file)) << "the saved file differs from the sent one";
}

}  // namespace
}  // namespace tolka::e2e
