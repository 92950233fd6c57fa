#include "runner/windows/console.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace tolka::runner {

bool attachConsole() {
  if (::AttachConsole(ATTACH_PARENT_PROCESS) || !::IsDebuggerPresent()) return false;
  if (!::AllocConsole()) return false;
  // Standard error falls back to standard output's descriptor when it cannot be reopened.
  const bool outputOpen = std::freopen("CONOUT$", "w", stdout) != nullptr;
  if (!std::freopen("CONOUT$", "w", stderr) && outputOpen) _dup2(_fileno(stdout), 2);
  std::ios::sync_with_stdio();
  return true;
}

}  // namespace tolka::runner
