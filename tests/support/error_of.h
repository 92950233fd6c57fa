#pragma once
#include <string>

namespace tolka::test {

// The message of the exception of type E that call throws, or "(no error)".
template <class E>
std::string errorOf(auto&& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace tolka::test
