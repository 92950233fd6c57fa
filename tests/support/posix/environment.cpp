/*
 * Changes the process's own environment through the C library; a value of none removes the
 * variable, not empties it.
 */
#include "tests/support/environment.h"

#include <cstdlib>
#include <ctime>

namespace tolka::test {

void setEnvironmentVariable(const std::string& name, const std::optional<std::string>& value) {
  if (value) ::setenv(name.c_str(), value->c_str(), 1);
  else ::unsetenv(name.c_str());
}

void reloadTimeZone() { ::tzset(); }

}  // namespace tolka::test
