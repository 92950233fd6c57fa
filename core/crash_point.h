#pragma once
// Named moments where the crash tests stop the service dead, as a power cut would. Without
// TOLKA_CRASH_AT in the environment (read once, at the first call) every point does nothing.
#include <string_view>

namespace tolka::core {

// TOLKA_CRASH_AT="<name>:<n>" kills the process at once (SIGKILL; on Windows TerminateProcess) at the n-th time (from 1) that
// crashPoint(name) is reached; a missing ":<n>" means the first time.
void crashPoint(std::string_view name);

}  // namespace tolka::core
