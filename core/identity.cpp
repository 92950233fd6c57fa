/*
 * Makes the key pair and self-signed certificate a receiver is known by, keeps them as JSON and
 * turns them into a TLS server context. The certificate goes from DER through base64 into PEM
 * text; fingerprintOfPem takes the way back to DER and hashes that. Generated and loaded
 * identities both get their fingerprint from the PEM text, so they agree. OpenSSL failures while
 * generating go through check, which throws, and the owning pointers free what was made so far.
 */
#include "core/identity.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/json_text.h"
#include "core/protocol.h"
#include "core/text.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolka::core {

namespace {

template <auto free>
struct Free {
  template <class T>
  void operator()(T* p) const { free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Free<X509_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Free<BN_free>>;

constexpr std::time_t secondsPerDay = 24 * 60 * 60;
// Starting a day early keeps the certificate valid on phones whose clocks run behind.
constexpr std::time_t notBeforeLead = secondsPerDay;
constexpr std::time_t validity = 3650 * secondsPerDay;
constexpr std::size_t serialBytes = 15;  // 120 bits: positive and well inside the 20-byte limit
constexpr std::size_t pemLineLength = 64;

// Throws what, followed by the oldest queued OpenSSL error if there is one. The rest of the queue
// is cleared first, since leftovers would be reported as the cause of a later, unrelated failure.
void check(bool ok, const char* what) {
  if (ok) return;
  std::string reason = what;
  if (const unsigned long code = ERR_get_error(); code != 0) {
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    reason += ": ";
    reason += text;
  }
  ERR_clear_error();
  throw std::runtime_error(reason);
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

template <class T>
std::string derOf(const T* object, int (*encode)(const T*, unsigned char**), const char* what) {
  unsigned char* buffer = nullptr;
  // Given a null buffer, the encoder allocates one itself, which this function then has to free.
  const int length = encode(object, &buffer);
  check(length > 0, what);
  std::string der(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
  // The buffer may hold the private key.
  OPENSSL_clear_free(buffer, static_cast<std::size_t>(length));
  return der;
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus the NUL that EVP_EncodeBlock
  // writes: 32 bytes need 4 * 11 + 1 = 45. The resize below drops the NUL and leaves 44.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytesOf(bytes),
                                     static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Standard base64 with padding; nothing else is accepted.
std::optional<std::string> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int bitCount = 0;
  // Each character adds six bits, and a byte leaves as soon as eight are waiting: TWFu gives 19,
  // 22, 5 and 46 and comes out as Man. Bits already written may fall off the top. With TQ== the
  // last four of the twelve bits are dropped.
  for (const char c : text.substr(0, text.size() - padding)) {
    const int value = base64Value(c);
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  return out;
}

std::string pemBlock(const std::string& label, std::string_view der, std::string_view lineBreak) {
  const std::string body = base64(der);
  std::string pem = "-----BEGIN " + label + "-----\n";
  // A body of 100 characters gives lines of 64 and 36; append stops at the end of the body.
  // lineBreak goes between body lines only, while the marker lines are always set off by a plain
  // newline.
  for (std::size_t at = 0; at < body.size(); at += pemLineLength) {
    if (at > 0) pem += lineBreak;
    pem.append(body, at, pemLineLength);
  }
  pem += "\n-----END " + label + "-----";
  return pem;
}

CertPtr selfSignedCertificate(EVP_PKEY* key) {
  CertPtr cert(X509_new());
  check(cert != nullptr, "Could not create the certificate");
  check(X509_set_version(cert.get(), X509_VERSION_3) == 1, "Could not set the certificate version");

  const std::string serialText = randomBytes(serialBytes);
  const BignumPtr serial(BN_bin2bn(bytesOf(serialText), static_cast<int>(serialText.size()), nullptr));
  check(serial && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())),
        "Could not set the certificate serial number");

  // The name belongs to the certificate and must not be freed. X509_set_issuer_name copies it,
  // which makes subject and issuer equal, as a self-signed certificate needs.
  X509_NAME* name = X509_get_subject_name(cert.get());
  check(X509_NAME_add_entry_by_NID(name, NID_commonName, V_ASN1_PRINTABLESTRING,
                                   bytesOf("Tolka"), -1, -1, 0) == 1 &&
            X509_set_issuer_name(cert.get(), name) == 1,
        "Could not set the certificate name");

  // validity counts from this early start, so a new certificate runs for 3649 more days.
  const std::time_t notBefore =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) - notBeforeLead;
  check(ASN1_UTCTIME_set(X509_getm_notBefore(cert.get()), notBefore) &&
            ASN1_UTCTIME_set(X509_getm_notAfter(cert.get()), notBefore + validity),
        "Could not set the certificate validity");

  check(X509_set_pubkey(cert.get(), key) == 1, "Could not set the certificate key");
  // Signing comes last because the signature covers the fields set above; a change after it would
  // no longer match. X509_sign returns the signature's size, hence the test for more than zero.
  check(X509_sign(cert.get(), key, EVP_sha256()) > 0, "Could not sign the certificate");
  return cert;
}

}  // namespace

ReceiverIdentity ReceiverIdentity::generate() {
  const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  check(key != nullptr, "Could not generate the key pair");
  const CertPtr cert = selfSignedCertificate(key.get());

  ReceiverIdentity identity;
  identity.certificate =
      pemBlock("CERTIFICATE", derOf<X509>(cert.get(), i2d_X509, "Could not encode the certificate"),
               "\r\n");
  identity.id = randomId();
  // i2d_PrivateKey writes an EC key in the SEC 1 form that this label announces; PKCS #8 bytes
  // would need another label.
  identity.privateKey = pemBlock(
      "EC PRIVATE KEY",
      derOf<EVP_PKEY>(key.get(), i2d_PrivateKey, "Could not encode the private key"), "\n");
  identity.fingerprint = fingerprintOfPem(identity.certificate);
  return identity;
}

ReceiverIdentity ReceiverIdentity::loadOrCreate(const std::filesystem::path& file) {
  // Phones pin the fingerprint, so a new identity is made only when the file is missing: exists
  // throws when the system cannot tell.
  if (!std::filesystem::exists(file)) {
    ReceiverIdentity identity = generate();
    const json::object stored{{"id", identity.id},
                              {"certificate", identity.certificate},
                              {"privateKey", identity.privateKey}};
    // Written before it is returned: if the write throws, no caller gets an identity that would be
    // gone at the next start.
    writeFileAtomic(file, prettyJson(stored), FileAccess::ownerOnly);
    return identity;
  }
  const json::object stored = readJsonObject(file);
  ReceiverIdentity identity;
  identity.id = field<json::string>(stored, "id");
  identity.certificate = field<json::string>(stored, "certificate");
  identity.privateKey = field<json::string>(stored, "privateKey");
  identity.fingerprint = fingerprintOfPem(identity.certificate);
  return identity;
}

boost::asio::ssl::context ReceiverIdentity::serverContext() const {
  namespace ssl = boost::asio::ssl;
  ssl::context context(ssl::context::tls_server);
  // The certificate goes in first, so that OpenSSL compares the key with it and refuses one that
  // does not match.
  context.use_certificate_chain(boost::asio::buffer(certificate));
  context.use_private_key(boost::asio::buffer(privateKey), ssl::context::pem);
  // TLS 1.2 with forward secrecy and authenticated encryption only, in our order of preference
  // (TLS 1.3's suites are all of that kind).
  SSL_CTX* native = context.native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_cipher_list(native, "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:"
                                      "ECDHE-ECDSA-CHACHA20-POLY1305") != 1) {
    throw boost::system::system_error(static_cast<int>(ERR_get_error()), boost::asio::error::get_ssl_category(),
                                      "choosing the TLS suites");
  }
  // Without the server preference option the client's order would pick the suite.
  SSL_CTX_set_options(native, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
  return context;
}

std::string fingerprintOfPem(std::string_view pem) {
  std::string body;
  // The last line may lack a newline: end then becomes pem.size(), and start = end + 1 ends the
  // loop.
  for (std::size_t start = 0; start <= pem.size();) {
    const std::size_t end = std::min(pem.find('\n', start), pem.size());
    const std::string_view line = trimWhiteSpace(pem.substr(start, end - start));
    // Marker lines are skipped and the rest is joined, so line length and line breaks do not
    // affect the fingerprint. Two certificates would run together here, so pem must hold one.
    if (!line.empty() && !line.starts_with("-----")) body += line;
    start = end + 1;
  }
  const std::optional<std::string> der = decodeBase64(body);
  if (!der) throw FormatError("the certificate is not valid base64");
  return fingerprintOfDer(*der);
}

std::string fingerprintOfDer(std::string_view der) {
  const Sha256Digest digest = sha256(der);
  return base64UrlNoPad({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

}  // namespace tolka::core
