#include "tests/support/environment.h"

#include "core/files.h"

#include <cstdlib>
#include <ctime>

namespace tolka::test {

// _wputenv_s changes the C library's copies (narrow and wide) and the process's own block, which
// the service reads with _wgetenv and Windows with GetEnvironmentVariableW. An empty value removes
// the variable, as on Windows there is no set-but-empty.
void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring wideName = core::pathFromUtf8(name).native();
  const std::wstring wideValue = value ? core::pathFromUtf8(*value).native() : std::wstring();
  ::_wputenv_s(wideName.c_str(), wideValue.c_str());
}

void reloadTimeZone() { ::_tzset(); }

}  // namespace tolka::test
