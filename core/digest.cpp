/*
 * Feeds bytes through an OpenSSL context and delivers the 32-byte result to a sink that the caller
 * owns. The order is fixed: construct, add() as often as needed, then close() once, which ends the
 * context. The hasher keeps just a reference to the sink, so the sink must still exist at close().
 */
#include "core/digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace tolka::core {

namespace {

// Fetched once for the process: naming the algorithm at every start looks it up again, which
// costs more than hashing a small file.
const EVP_MD* sha256Algorithm() {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return algorithm;
}

}  // namespace

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Also runs when the Sha256 constructor throws, since state_ is built by then; freeing a null
  // context does nothing.
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256(DigestSink& sink) : state_(std::make_unique<State>()), sink_(sink) {
  const EVP_MD* algorithm = sha256Algorithm();
  if (!state_->ctx || !algorithm || EVP_DigestInit_ex(state_->ctx, algorithm, nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
}

// Defined here because unique_ptr needs the complete State to delete it, and the header just
// declares that type.
Sha256::~Sha256() = default;

void Sha256::add(const void* data, std::size_t size) {
  if (EVP_DigestUpdate(state_->ctx, data, size) != 1) throw std::runtime_error("SHA-256 failed");
}

void Sha256::add(std::string_view bytes) { add(bytes.data(), bytes.size()); }

void Sha256::close() {
  Sha256Digest digest;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->ctx, digest.data(), &length) != 1 || length != digest.size()) {
    throw std::runtime_error("SHA-256 failed");
  }
  sink_.add(digest);
}

std::string DigestSink::hex() const {
  if (!value_) return {};
  return toHex({reinterpret_cast<const char*>(value_->data()), value_->size()});
}

std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // char may be signed; without the cast a byte such as 0xAF would be negative and index before
    // the digits. As 175 it gives 10 and 15, "af".
    const auto b = static_cast<unsigned char>(c);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

Sha256Digest sha256(std::string_view bytes) {
  DigestSink sink;
  Sha256 hasher(sink);
  hasher.add(bytes);
  hasher.close();
  // Holds a value here, because close() either delivers the digest or throws.
  return *sink.value();
}

std::string sha256Hex(std::string_view bytes) {
  const Sha256Digest digest = sha256(bytes);
  return toHex({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

}  // namespace tolka::core
