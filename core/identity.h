#pragma once
// The computer's lasting identity towards phones: receiver id, P-256 key and self-signed
// certificate, pinned by phones through its fingerprint.
#include <boost/asio/ssl/context.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace tolka::core {

struct ReceiverIdentity {
  std::string id;
  std::string certificate;  // PEM certificate block
  std::string privateKey;   // PEM block of the SEC 1 ECPrivateKey; never logged or shown
  std::string fingerprint;  // fingerprintOfPem(certificate), computed, never stored

  // A new identity: fresh key pair, certificate and receiver id.
  static ReceiverIdentity generate();

  // The identity kept in `file` ("identity.json"); generates and writes it when the file does not
  // exist. A file that exists but cannot be read or parsed is an error and is left untouched.
  static ReceiverIdentity loadOrCreate(const std::filesystem::path& file);

  // A TLS server context presenting the certificate; fails when the key does not fit it.
  boost::asio::ssl::context serverContext() const;
};

// base64UrlNoPad of the SHA-256 of the DER bytes of the single certificate in a PEM text.
std::string fingerprintOfPem(std::string_view pem);
std::string fingerprintOfDer(std::string_view der);

}  // namespace tolka::core
