#include "core/identity.h"

#include "core/digest.h"
#include "core/files.h"
#include "core/protocol.h"
#include "tests/support/file_system.h"
#include "tests/support/error_of.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>

namespace tolka::core {
namespace {

namespace fs = std::filesystem;
using test::errorOf;
using test::TempDir;

template <auto free>
struct Free {
  template <class T>
  void operator()(T* p) const { free(p); }
};
using CertPtr = std::unique_ptr<X509, Free<X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Free<EVP_PKEY_free>>;

struct PemBlock {
  std::string label;
  std::string der;
};

// OpenSSL's own reading of a PEM text, independent of ours.
PemBlock readPem(const std::string& text) {
  std::unique_ptr<BIO, Free<BIO_free>> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long length = 0;
  if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) return {};
  PemBlock block{name, std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(length))};
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(data);
  return block;
}

CertPtr certificateOf(const ReceiverIdentity& identity) {
  const std::string der = readPem(identity.certificate).der;
  auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  return CertPtr(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
}

KeyPtr privateKeyOf(const ReceiverIdentity& identity) {
  std::unique_ptr<BIO, Free<BIO_free>> bio(
      BIO_new_mem_buf(identity.privateKey.data(), static_cast<int>(identity.privateKey.size())));
  return KeyPtr(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string publicPointOf(X509* cert) {
  const unsigned char* point = nullptr;
  int length = 0;
  X509_PUBKEY_get0_param(nullptr, &point, &length, nullptr, X509_get_X509_PUBKEY(cert));
  return std::string(reinterpret_cast<const char*>(point), static_cast<std::size_t>(length));
}

std::string serialOf(X509* cert) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                     static_cast<std::size_t>(ASN1_STRING_length(serial)));
}

std::time_t timeOf(const ASN1_TIME* time) {
  std::tm fields{};
  EXPECT_EQ(ASN1_TIME_to_tm(time, &fields), 1);
  namespace chrono = std::chrono;
  const chrono::sys_days day = chrono::year(fields.tm_year + 1900) / (fields.tm_mon + 1) / fields.tm_mday;
  return chrono::system_clock::to_time_t(day + chrono::hours(fields.tm_hour) + chrono::minutes(fields.tm_min) +
                                         chrono::seconds(fields.tm_sec));
}

// The name holds one common name "Tolka" encoded as a PrintableString.
void expectTolkaName(const X509_NAME* name) {
  ASSERT_EQ(X509_NAME_entry_count(name), 1);
  const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, 0);
  EXPECT_EQ(OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)), NID_commonName);
  const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
  EXPECT_EQ(ASN1_STRING_type(value), V_ASN1_PRINTABLESTRING);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                        static_cast<std::size_t>(ASN1_STRING_length(value))),
            "Tolka");
}

// The text is BEGIN marker, LF, base64 lines of 64 characters (the last one 1 to 64) joined by
// lineBreak, LF and END marker, with nothing after it.
void expectPemLayout(const std::string& pem, const std::string& label, const std::string& lineBreak) {
  const std::string begin = "-----BEGIN " + label + "-----\n";
  const std::string end = "\n-----END " + label + "-----";
  ASSERT_TRUE(pem.starts_with(begin)) << pem;
  ASSERT_TRUE(pem.ends_with(end)) << pem;
  const std::string body = pem.substr(begin.size(), pem.size() - begin.size() - end.size());
  std::vector<std::string> lines;
  for (std::size_t at = 0;;) {
    const std::size_t next = body.find(lineBreak, at);
    lines.push_back(body.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) break;
    at = next + lineBreak.size();
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i + 1 < lines.size()) EXPECT_EQ(line.size(), 64u) << label << " line " << i;
    else EXPECT_TRUE(!line.empty() && line.size() <= 64) << label << " last line";
    EXPECT_EQ(line.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos)
        << label << " line " << i << ": " << line;
  }
}

TEST(ReceiverIdentity, CertificateContents) {
  const auto before = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const ReceiverIdentity identity = ReceiverIdentity::generate();
  const auto after = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const CertPtr cert = certificateOf(identity);
  ASSERT_TRUE(cert);

  EXPECT_EQ(X509_get_version(cert.get()), X509_VERSION_3);
  EXPECT_EQ(X509_get_ext_count(cert.get()), 0);
  expectTolkaName(X509_get_subject_name(cert.get()));
  expectTolkaName(X509_get_issuer_name(cert.get()));

  std::unique_ptr<BIGNUM, Free<BN_free>> serial(ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr));
  ASSERT_TRUE(serial);
  EXPECT_FALSE(BN_is_negative(serial.get()));
  EXPECT_LE(BN_num_bits(serial.get()), 120);

  const ASN1_TIME* notBefore = X509_get0_notBefore(cert.get());
  const ASN1_TIME* notAfter = X509_get0_notAfter(cert.get());
  EXPECT_EQ(ASN1_STRING_type(notBefore), V_ASN1_UTCTIME);
  EXPECT_EQ(ASN1_STRING_type(notAfter), V_ASN1_UTCTIME);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, notBefore, notAfter), 1);
  EXPECT_EQ(days, 3650);
  EXPECT_EQ(seconds, 0);
  EXPECT_GE(timeOf(notBefore), before - 24 * 3600);
  EXPECT_LE(timeOf(notBefore), after - 24 * 3600);
  EXPECT_EQ(X509_cmp_current_time(notBefore), -1) << "already valid when made";

  EXPECT_EQ(X509_get_signature_nid(cert.get()), NID_ecdsa_with_SHA256);
  EXPECT_EQ(OBJ_obj2nid(X509_get0_tbs_sigalg(cert.get())->algorithm), NID_ecdsa_with_SHA256);

  EVP_PKEY* publicKey = X509_get0_pubkey(cert.get());
  ASSERT_TRUE(publicKey);
  EXPECT_EQ(EVP_PKEY_get_base_id(publicKey), EVP_PKEY_EC);
  char group[64] = {};
  ASSERT_EQ(EVP_PKEY_get_group_name(publicKey, group, sizeof group, nullptr), 1);
  EXPECT_STREQ(group, "prime256v1");
  const std::string point = publicPointOf(cert.get());
  EXPECT_EQ(point.size(), 65u);
  EXPECT_EQ(point[0], '\x04') << "uncompressed point";
  EXPECT_EQ(X509_verify(cert.get(), publicKey), 1) << "self-signed";

  const KeyPtr privateKey = privateKeyOf(identity);
  ASSERT_TRUE(privateKey);
  EXPECT_EQ(X509_check_private_key(cert.get(), privateKey.get()), 1);
}

TEST(ReceiverIdentity, PemTexts) {
  const ReceiverIdentity identity = ReceiverIdentity::generate();
  expectPemLayout(identity.certificate, "CERTIFICATE", "\r\n");
  expectPemLayout(identity.privateKey, "EC PRIVATE KEY", "\n");
  EXPECT_EQ(identity.privateKey.find('\r'), std::string::npos);
  EXPECT_EQ(readPem(identity.certificate).label, "CERTIFICATE");

  // SEC 1 ECPrivateKey: version 1, 32-byte scalar, [0] prime256v1, [1] the uncompressed point.
  const PemBlock key = readPem(identity.privateKey);
  EXPECT_EQ(key.label, "EC PRIVATE KEY");
  const std::string& der = key.der;
  ASSERT_EQ(der.size(), 121u);
  EXPECT_EQ(der.substr(0, 7), std::string("\x30\x77\x02\x01\x01\x04\x20", 7));
  EXPECT_EQ(der.substr(39, 12), std::string("\xa0\x0a\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07", 12));
  EXPECT_EQ(der.substr(51, 5), std::string("\xa1\x44\x03\x42\x00", 5));
  const CertPtr cert = certificateOf(identity);
  ASSERT_TRUE(cert);
  EXPECT_EQ(der.substr(56), publicPointOf(cert.get())) << "the key holds the certificate's public key";
}

TEST(ReceiverIdentity, Fingerprint) {
  const ReceiverIdentity identity = ReceiverIdentity::generate();
  const std::string der = readPem(identity.certificate).der;
  const Sha256Digest digest = sha256(der);
  const std::string expected =
      base64UrlNoPad({reinterpret_cast<const char*>(digest.data()), digest.size()});
  EXPECT_EQ(identity.fingerprint, expected);
  EXPECT_EQ(identity.fingerprint.size(), 43u);
  EXPECT_EQ(fingerprintOfDer(der), expected);

  std::string lf = identity.certificate;
  std::erase(lf, '\r');
  std::string padded;  // CR LF line ends, blank lines and white space around every line
  for (const char c : "\n  " + lf + " \n\n") padded += c == '\n' ? std::string("\t\r\n") : std::string(1, c);
  for (const std::string& text : {lf, padded}) EXPECT_EQ(fingerprintOfPem(text), expected) << text;

  for (const std::string body : {"MIIB!AAA", "MIIBAAA", "MI=BAAAA", "===="}) {
    EXPECT_EQ(errorOf<FormatError>([&] {
                fingerprintOfPem("-----BEGIN CERTIFICATE-----\n" + body + "\n-----END CERTIFICATE-----");
              }),
              "the certificate is not valid base64")
        << body;
  }
}

TEST(ReceiverIdentity, GeneratedIdentitiesDiffer) {
  const ReceiverIdentity a = ReceiverIdentity::generate();
  const ReceiverIdentity b = ReceiverIdentity::generate();
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.privateKey, b.privateKey);
  EXPECT_NE(a.fingerprint, b.fingerprint);
  const CertPtr certA = certificateOf(a);
  const CertPtr certB = certificateOf(b);
  ASSERT_TRUE(certA && certB);
  EXPECT_NE(serialOf(certA.get()), serialOf(certB.get()));
  EXPECT_NE(publicPointOf(certA.get()), publicPointOf(certB.get()));
}

TEST(ReceiverIdentity, LoadOrCreateWritesOnceAndReadsBack) {
  TempDir dir;
  const fs::path file = dir / "identity.json";
  const ReceiverIdentity created = ReceiverIdentity::loadOrCreate(file);

  EXPECT_EQ(created.id.size(), 22u);
  EXPECT_EQ(created.id.find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_TRUE(test::ownerOnly(file));
  const std::string text = readFile(file);
  EXPECT_TRUE(text.starts_with("{\n  \"id\": \"")) << "pretty-printed";
  const json::object stored = json::parse(text).as_object();
  ASSERT_EQ(stored.size(), 3u);
  auto member = stored.begin();
  EXPECT_EQ(member->key(), "id");
  EXPECT_EQ(member->value().as_string(), created.id);
  EXPECT_EQ((++member)->key(), "certificate");
  EXPECT_EQ(member->value().as_string(), created.certificate);
  EXPECT_EQ((++member)->key(), "privateKey");
  EXPECT_EQ(member->value().as_string(), created.privateKey);

  const ReceiverIdentity loaded = ReceiverIdentity::loadOrCreate(file);
  EXPECT_EQ(loaded.id, created.id);
  EXPECT_EQ(loaded.certificate, created.certificate);
  EXPECT_EQ(loaded.privateKey, created.privateKey);
  EXPECT_EQ(loaded.fingerprint, created.fingerprint);
  EXPECT_EQ(readFile(file), text);
}

TEST(ReceiverIdentity, BrokenFileFailsAndStaysUntouched) {
  TempDir dir;
  const fs::path file = dir / "identity.json";
  const ReceiverIdentity good = ReceiverIdentity::generate();
  // The good identity's file with one member replaced, or removed when value is null.
  auto storedWith = [&](const char* key, json::value value) {
    json::object stored{{"id", good.id}, {"certificate", good.certificate}, {"privateKey", good.privateKey}};
    if (value.is_null()) stored.erase(key);
    else stored[key] = std::move(value);
    return json::serialize(stored);
  };
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {storedWith("privateKey", 5), "\"privateKey\" is missing or has the wrong type"},
      {storedWith("certificate", nullptr), "\"certificate\" is missing or has the wrong type"},
      {storedWith("id", json::array{}), "\"id\" is missing or has the wrong type"},
      {storedWith("certificate", "-----BEGIN CERTIFICATE-----\n*\n-----END CERTIFICATE-----"),
       "the certificate is not valid base64"},
      {"[]", "identity.json does not hold a JSON object"},
      {"{", "identity.json is not valid JSON"},
  };
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.text;
    EXPECT_TRUE(errorOf<FormatError>([&] { ReceiverIdentity::loadOrCreate(file); }).starts_with(c.error))
        << c.text;
    EXPECT_EQ(readFile(file), c.text);
  }
}

TEST(ReceiverIdentity, UnwritableFileFails) {
  TempDir dir;
  std::ofstream(dir / "plain-file") << "x";
  EXPECT_THROW(ReceiverIdentity::loadOrCreate(dir / "plain-file" / "identity.json"),
               fs::filesystem_error);
}

using SslPtr = std::unique_ptr<SSL, Free<SSL_free>>;

// Runs a TLS handshake between a server on the identity's context and a plain client over an
// in-memory pipe; the client's end once both ends are done, or null when they did not agree.
SslPtr handshakeWith(boost::asio::ssl::context& serverContext, const std::function<void(SSL_CTX*)>& client = {}) {
  std::unique_ptr<SSL_CTX, Free<SSL_CTX_free>> clientContext(SSL_CTX_new(TLS_client_method()));
  if (client) client(clientContext.get());
  SslPtr server(SSL_new(serverContext.native_handle()));
  SslPtr phone(SSL_new(clientContext.get()));
  BIO* serverEnd = nullptr;
  BIO* clientEnd = nullptr;
  if (BIO_new_bio_pair(&serverEnd, 0, &clientEnd, 0) != 1) return nullptr;
  SSL_set_bio(server.get(), serverEnd, serverEnd);
  SSL_set_bio(phone.get(), clientEnd, clientEnd);
  SSL_set_accept_state(server.get());
  SSL_set_connect_state(phone.get());
  bool done = false;
  for (int round = 0; round < 10 && !done; ++round) {
    const int clientResult = SSL_do_handshake(phone.get());
    const int serverResult = SSL_do_handshake(server.get());
    done = clientResult == 1 && serverResult == 1;
  }
  return done ? std::move(phone) : nullptr;
}

// The certificate the client was shown.
CertPtr certificatePresentedBy(boost::asio::ssl::context& serverContext) {
  const SslPtr client = handshakeWith(serverContext);
  return client ? CertPtr(SSL_get1_peer_certificate(client.get())) : nullptr;
}

TEST(ReceiverIdentity, ServerContextSpeaksTls12OnlyWithAeadSuitesInItsOwnOrder) {
  struct Case {
    const char* offered;  // by a TLS 1.2 client, in its order of preference
    const char* chosen;   // none: the handshake fails
  };
  for (const Case c : {Case{"ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES256-SHA", nullptr},
                       Case{"ECDHE-ECDSA-AES128-SHA", nullptr},
                       Case{"ECDHE-ECDSA-CHACHA20-POLY1305", "ECDHE-ECDSA-CHACHA20-POLY1305"},
                       Case{"ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-ECDSA-AES256-GCM-SHA384", "ECDHE-ECDSA-AES256-GCM-SHA384"},
                       Case{"ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-AES128-GCM-SHA256"}}) {
    SCOPED_TRACE(c.offered);
    const ReceiverIdentity identity = ReceiverIdentity::generate();
    boost::asio::ssl::context context = identity.serverContext();
    const SslPtr client = handshakeWith(context, [&](SSL_CTX* ctx) {
      SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
      SSL_CTX_set_cipher_list(ctx, c.offered);
    });
    if (!c.chosen) {
      EXPECT_FALSE(client) << "agreed on " << SSL_get_cipher_name(client.get());
    } else {
      ASSERT_TRUE(client);
      EXPECT_STREQ(SSL_get_cipher_name(client.get()), c.chosen);
    }
  }
}

TEST(ReceiverIdentity, ServerContextPresentsTheCertificate) {
  const ReceiverIdentity identity = ReceiverIdentity::generate();
  boost::asio::ssl::context context = identity.serverContext();
  const CertPtr presented = certificatePresentedBy(context);
  ASSERT_TRUE(presented);
  unsigned char* der = nullptr;
  const int length = i2d_X509(presented.get(), &der);
  ASSERT_GT(length, 0);
  EXPECT_EQ(fingerprintOfDer({reinterpret_cast<const char*>(der), static_cast<std::size_t>(length)}),
            identity.fingerprint);
  OPENSSL_free(der);
}

TEST(ReceiverIdentity, ServerContextRejectsForeignKey) {
  ReceiverIdentity identity = ReceiverIdentity::generate();
  identity.privateKey = ReceiverIdentity::generate().privateKey;
  EXPECT_THROW(identity.serverContext(), boost::system::system_error);
  identity.privateKey = "-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----";
  EXPECT_THROW(identity.serverContext(), boost::system::system_error);
}

}  // namespace
}  // namespace tolka::core
