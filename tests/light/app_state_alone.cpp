// Built on its own, without the engine's precompiled header: the screens include the snapshot
// header alone, and it must not drag the engine's libraries into every screen.
#include "desktop/app_state.h"

#ifdef BOOST_ASIO_DETAIL_CONFIG_HPP
#error "desktop/app_state.h pulls in Boost.Asio"
#endif
#ifdef BOOST_BEAST_CORE_DETAIL_CONFIG_HPP
#error "desktop/app_state.h pulls in Boost.Beast"
#endif
#ifdef BOOST_JSON_DETAIL_CONFIG_HPP
#error "desktop/app_state.h pulls in Boost.JSON"
#endif
#if defined(OPENSSL_E_OS2_H) || defined(OPENSSL_OPENSSLV_H)
#error "desktop/app_state.h pulls in OpenSSL"
#endif

namespace tolka::desktop {

// Something to compile: a screen reads a snapshot.
bool anyTransferRunning(const AppState& state) {
  for (const IncomingTransfer& transfer : state.incoming) {
    if (!transfer.ended()) return true;
  }
  return false;
}

}  // namespace tolka::desktop
