// The host program: its pure steps, and tolka_desktop.exe itself started with the test engine.
#include "runner/windows/command_line.h"
#include "runner/windows/single_instance.h"
#include "runner/windows/window_geometry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tolka::runner {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The factor is dpi / 96 and applies to position and size alike: 144 gives 1.5, so 10 becomes 15
// and 1280 becomes 1920. At 120 the position 12.5 is cut to 12.
TEST(WindowGeometry, ScaledByTheMonitorsDpiAndCutTowardsZero) {
  const struct {
    unsigned dpi;
    WindowGeometry expected;
  } cases[] = {
      {96, {10, 10, 1280, 720}},
      {144, {15, 15, 1920, 1080}},
      {120, {12, 12, 1600, 900}},
      {168, {17, 17, 2240, 1260}},  // 17.5 is cut to 17
  };
  for (const auto& c : cases) EXPECT_EQ(scaledForDpi({10, 10, 1280, 720}, c.dpi), c.expected) << c.dpi;
}

// The program name is dropped even when it is quoted and contains spaces, and quotes around an
// argument are removed. The ë arrives as the two UTF-8 bytes C3 AB.
TEST(CommandLine, ArgumentsAfterTheProgramAsUtf8) {
  EXPECT_EQ(entryArguments(L"\"C:\\Program Files\\Tolka\\tolka_desktop.exe\" --hidden \"two words\" Zoë"),
            (std::vector<std::string>{"--hidden", "two words", "Zo\xC3\xAB"}));
  EXPECT_TRUE(entryArguments(L"tolka_desktop.exe").empty());
}

TEST(CommandLine, InvalidUtf16BecomesEmptyAndLongArgumentsAreCut) {
  // One unpaired surrogate empties the whole argument, so the valid letters around it are lost as
  // well.
  const wchar_t loneHigh[] = {L'a', 0xD800, L'b', 0};
  const wchar_t loneLow[] = {0xDC00, 0};
  const wchar_t pair[] = {0xD83D, 0xDCF7, 0};  // a camera, outside the BMP
  EXPECT_EQ(utf8Argument(loneHigh), "");
  EXPECT_EQ(utf8Argument(loneLow), "");
  EXPECT_EQ(utf8Argument(pair), "\xF0\x9F\x93\xB7");
  EXPECT_EQ(utf8Argument(L""), "");
  // An overlong argument is shortened to 32767 characters rather than rejected.
  const std::wstring longArgument(40000, L'x');
  EXPECT_EQ(utf8Argument(longArgument.c_str()), std::string(32767, 'x'));
}

TEST(CommandLine, HiddenIsASubstringTest) {
  // The raw command line is searched without being split, so the text also counts inside a quoted
  // path or as the start of a longer word.
  EXPECT_TRUE(startsHidden(L"tolka_desktop.exe --hidden"));
  EXPECT_TRUE(startsHidden(L"tolka_desktop.exe \"C:\\x --hidden y\""));
  EXPECT_TRUE(startsHidden(L"tolka_desktop.exe --hiddenly"));
  EXPECT_FALSE(startsHidden(L"tolka_desktop.exe -hidden"));
  EXPECT_FALSE(startsHidden(L"tolka_desktop.exe"));
}

TEST(SingleInstance, ShowsTheRunningWindowAsItWas) {
  // The HostProgram tests see the first two results on real windows: a hidden one comes up
  // maximized and a minimized one is restored. SW_SHOW keeps the current size and position.
  EXPECT_EQ(showCommandForRunningWindow(false, false), SW_SHOWMAXIMIZED);
  EXPECT_EQ(showCommandForRunningWindow(true, true), SW_RESTORE);
  EXPECT_EQ(showCommandForRunningWindow(true, false), SW_SHOW);
}

// A null module stands for the running executable, so the tests need tolka_desktop.exe in their
// own directory.
fs::path besideThisProgram(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path() / name;
}

// A missing entry yields "(none)", which matches no expected value and reads well in a failure.
std::wstring versionString(const std::vector<char>& info, const std::wstring& name) {
  wchar_t* value = nullptr;
  UINT length = 0;
  const std::wstring key = L"\\StringFileInfo\\040904e4\\" + name;
  if (!::VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return L"(none)";
  // The length counts the terminating zero, which is left off. A length of 0 is kept apart because
  // subtracting from it would wrap around.
  return std::wstring(value, length > 0 ? length - 1 : 0);
}

TEST(Resources, VersionInformationNamesTolka) {
  const fs::path program = besideThisProgram(L"tolka_desktop.exe");
  const DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(program.c_str(), 0, size, info.data()));
  const std::pair<const wchar_t*, const wchar_t*> strings[] = {
      {L"CompanyName", L"Tolka"},          {L"ProductName", L"Tolka"},       {L"FileDescription", L"Tolka"},
      {L"InternalName", L"tolka_desktop"}, {L"OriginalFilename", L"tolka_desktop.exe"},
      {L"FileVersion", L"1.0.0+1"},        {L"ProductVersion", L"1.0.0+1"}};
  // The name is printed through fs::path because a narrow stream does not print wide characters as
  // text.
  for (const auto& [name, value] : strings) EXPECT_EQ(versionString(info, name), value) << fs::path(name);
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block holds the binary version numbers. The pointer leads into info, which must stay
  // alive while it is used.
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
}

// The directory of an icon group: a 6-byte header, then 14 bytes per image.
#pragma pack(push, 2)
struct IconGroupEntry {
  // With default alignment the DWORD would pad the struct from 14 to 16 bytes, and the entries
  // after the first would be read from wrong offsets.
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

class ProgramResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loaded as data, the program's resources can be read without running any of its code.
    module_ = ::LoadLibraryExW(besideThisProgram(L"tolka_desktop.exe").c_str(), nullptr,
                               LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override { ::FreeLibrary(module_); }

  // The view points into the loaded module and ends with it in TearDown. A resource that is not
  // found gives an empty view, which callers detect by its size or by a failed search.
  std::string_view resource(LPCWSTR name, LPCWSTR type) const {
    const HRSRC found = ::FindResourceW(module_, name, type);
    if (!found) return {};
    return {static_cast<const char*>(::LockResource(::LoadResource(module_, found))), ::SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramResources, IconGroup101HasEverySize) {
  const std::string_view group = resource(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  // Nine images make 6 + 9 * 14 = 132 bytes. The exact match also keeps the loop below inside the
  // resource.
  ASSERT_EQ(group.size(), 6u + count * sizeof(IconGroupEntry));
  std::vector<int> sizes;
  for (WORD i = 0; i < count; ++i) {
    IconGroupEntry entry;
    // Copied out because an entry need not be aligned for direct access.
    std::memcpy(&entry, group.data() + 6 + i * sizeof(IconGroupEntry), sizeof(entry));
    // A byte cannot hold 256, so the icon format stores that size as 0.
    sizes.push_back(entry.width == 0 ? 256 : entry.width);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.bitCount, 32);
    EXPECT_FALSE(resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)).empty());  // RT_ICON
  }
  // The order of the images is compared too, not just the set of sizes.
  EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST_F(ProgramResources, ManifestAsksNoElevationPerMonitorDpiAndWindows10) {
  const std::string_view manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
  for (const char* part : {"level=\"asInvoker\"", ">PerMonitorV2<", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
    EXPECT_NE(manifest.find(part), std::string_view::npos) << part;
  }
}

// Sets an environment variable for the programs started while it lives.
class ScopedEnvironment {
 public:
  // A child process copies the environment when it is created, so this object must exist before
  // the Host that should see the variable.
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    ::SetEnvironmentVariableW(name, value.c_str());
  }
  // Removes the variable; a value it had before is not put back.
  ~ScopedEnvironment() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  // The name is not copied, so it must outlive the object, as a string literal does.
  const wchar_t* name_;
};

// Runs tolka_desktop.exe as a child process for as long as the object lives. A failed start is
// reported as a test failure and leaves no handle, after which exitCode returns none and the
// destructor does nothing.
class Host {
 public:
  explicit Host(const std::wstring& arguments) {
    // The path is quoted because it may contain spaces. The string is not const because
    // CreateProcessW may write into the command line it is given.
    std::wstring line = L"\"" + besideThisProgram(L"tolka_desktop.exe").wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      ADD_FAILURE() << "tolka_desktop.exe did not start: " << ::GetLastError();
      return;
    }
    ::CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  ~Host() {
    if (!process_) return;
    // A wait of 0 only asks whether the process has ended. One still running is terminated, so a
    // test that stops early leaves no host behind for the next.
    if (::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) ::TerminateProcess(process_, 99);
    ::CloseHandle(process_);
  }

  // The exit code, or none when it still runs after the wait.
  std::optional<DWORD> exitCode(std::chrono::milliseconds wait = 20s) const {
    // The code is read only after the process has ended, since a running one would report
    // STILL_ACTIVE as its exit code.
    if (!process_ || ::WaitForSingleObject(process_, static_cast<DWORD>(wait.count())) != WAIT_OBJECT_0) return {};
    DWORD code = 0;
    ::GetExitCodeProcess(process_, &code);
    return code;
  }

 private:
  HANDLE process_ = nullptr;
};

// Polls every 20 ms for about 20 seconds, because the hosts act in other processes and at their
// own pace. The condition is tested at least once.
template <class Condition>
bool eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::vector<HWND> hostWindows() {
  std::vector<HWND> windows;
  // Each search continues behind the window found last, until none is left. Hidden windows are
  // found too, and so are those of hosts that a test did not start.
  for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, windowClassName, windowTitle));) {
    windows.push_back(window);
  }
  return windows;
}

// Gives each test an engine log of its own and a desktop without host windows. Host objects local
// to a test are destroyed before TearDown, which then closes whatever windows remain.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    // The process id keeps test programs running at the same time from sharing a log.
    log_ = fs::path(temp) / (L"tolka-engine-" + std::to_wstring(::GetCurrentProcessId()) + L".log");
    fs::remove(log_);
    logSetting_.emplace(L"TOLKA_TEST_ENGINE_LOG", log_.wstring());
    // A leftover window would be taken for the running instance, and the host under test would
    // show that one and exit.
    ASSERT_TRUE(hostWindows().empty()) << "a host window is left from an earlier test";
  }
  void TearDown() override {
    for (HWND window : hostWindows()) ::PostMessageW(window, WM_CLOSE, 0, 0);
    // PostMessageW returns before the window has closed, so the end is waited for here.
    eventually([] { return hostWindows().empty(); });
    std::error_code ignored;
    // The error code overload keeps a log that cannot be deleted from throwing out of TearDown.
    fs::remove(log_, ignored);
  }

  std::vector<std::string> logLines() const {
    // Binary mode keeps a carriage return as part of the line, so a line matches only if it ends
    // in a bare newline.
    std::ifstream in(log_, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool logged(const std::string& line) const {
    const auto lines = logLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  fs::path log_;
  std::optional<ScopedEnvironment> logSetting_;
};

TEST_F(HostProgram, HiddenStartDrawsAFrameAndASecondStartShowsItMaximized) {
  Host first(L"--hidden");
  // Waits for the frame as well as the window, since a hidden window must draw without becoming
  // visible.
  ASSERT_TRUE(eventually([&] { return hostWindows().size() == 1 && logged("frame"); }));
  const HWND window = hostWindows().front();
  EXPECT_FALSE(::IsWindowVisible(window));
  EXPECT_EQ(logLines().front(), "arguments 1");
  EXPECT_TRUE(logged("[--hidden]"));

  Host second(L"");
  // Waiting for the second process to end gives it time to show the first one's window before the
  // checks below.
  EXPECT_EQ(second.exitCode(), 0u);
  EXPECT_TRUE(::IsWindowVisible(window));
  EXPECT_TRUE(::IsZoomed(window));
  EXPECT_EQ(hostWindows().size(), 1u);

  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.exitCode(), 0u);
  EXPECT_TRUE(logged("destroyed"));
}

// The dark title bar is asked of DWM; Wine accepts it without showing anything.
class DarkAppMode {
 public:
  DarkAppMode() {
    // A value of 0 for AppsUseLightTheme selects dark apps for the current user.
    const DWORD light = 0;
    ::RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
  }
  // Deletes the value instead of restoring what was there before.
  ~DarkAppMode() { ::RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme"); }

 private:
  static constexpr wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
};

TEST_F(HostProgram, ShownAfterTheFirstFrameAtTheMonitorsScaleWithItsArguments) {
  ScopedEnvironment dpi(L"TOLKA_TEST_ENGINE_DPI", L"144");
  DarkAppMode dark;
  // The quoted argument holds an unpaired surrogate. It is logged as the empty "[]" but still
  // counts as one of the three arguments.
  const std::wstring invalid = {L'"', L'a', static_cast<wchar_t>(0xD800), L'"'};
  Host host(L"\"two words\" Zoë " + invalid);
  ASSERT_TRUE(eventually([&] { return hostWindows().size() == 1 && ::IsWindowVisible(hostWindows().front()); }));
  RECT frame;
  ::GetWindowRect(hostWindows().front(), &frame);
  EXPECT_EQ(frame.left, 15);
  EXPECT_EQ(frame.top, 15);
  // Windows (and Wine) cut a new window to the largest size the screen allows.
  EXPECT_EQ(frame.right - frame.left, std::min(1920, ::GetSystemMetrics(SM_CXMAXTRACK)));
  EXPECT_EQ(frame.bottom - frame.top, std::min(1080, ::GetSystemMetrics(SM_CYMAXTRACK)));
  // The fifth line is compared with itself because its content varies; the check after this one
  // covers its beginning. The comparison still fixes the number of lines and puts the view before
  // the first frame.
  EXPECT_EQ(logLines(), (std::vector<std::string>{"arguments 3", "[two words]", "[Zo\xC3\xAB]", "[]",
                                                  logLines().at(4), "frame"}));
  EXPECT_EQ(logLines().at(4).rfind("view ", 0), 0u);
}

TEST_F(HostProgram, ASecondStartRestoresAMinimizedWindow) {
  Host first(L"");
  ASSERT_TRUE(eventually([&] { return hostWindows().size() == 1 && ::IsWindowVisible(hostWindows().front()); }));
  const HWND window = hostWindows().front();
  ::ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return ::IsIconic(window); }));
  Host second(L"");
  EXPECT_EQ(second.exitCode(), 0u);
  EXPECT_TRUE(eventually([&] { return !::IsIconic(window); }));
  // Restoring brings back the normal size, whereas a window that was never shown is maximized.
  EXPECT_FALSE(::IsZoomed(window));
}

TEST_F(HostProgram, WithTolkaHomeEveryStartOpensItsOwnWindow) {
  ScopedEnvironment home(L"TOLKA_HOME", L"C:\\tolka-home");
  Host first(L"");
  Host second(L"");
  // With TOLKA_HOME set, the second start does not hand over to the first window and exit, as it
  // does in the tests above.
  EXPECT_TRUE(eventually([] { return hostWindows().size() == 2; }));
  // A short wait is enough, as the second process is expected to be still running.
  EXPECT_FALSE(second.exitCode(100ms).has_value());
}

TEST_F(HostProgram, ExitsWithOneWhenTheEngineMakesNoView) {
  ScopedEnvironment fail(L"TOLKA_TEST_ENGINE_FAIL", L"1");
  Host host(L"");
  EXPECT_EQ(host.exitCode(), 1u);
  EXPECT_TRUE(hostWindows().empty());
}

TEST_F(HostProgram, ReloadsFontsWhenTheSystemsFontsChange) {
  Host host(L"");
  ASSERT_TRUE(eventually([&] { return hostWindows().size() == 1 && logged("frame"); }));
  ::SendMessageW(hostWindows().front(), WM_FONTCHANGE, 0, 0);
  EXPECT_TRUE(logged("fonts"));
  // A change of the system's colours is answered, and the window stays.
  EXPECT_EQ(::SendMessageW(hostWindows().front(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
  EXPECT_EQ(hostWindows().size(), 1u);
}

}  // namespace
}  // namespace tolka::runner
