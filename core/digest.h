#pragma once
// Streaming SHA-256.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolka::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Holds the one digest a closed hasher delivers.
class DigestSink {
 public:
  void add(const Sha256Digest& digest) { value_ = digest; }
  const std::optional<Sha256Digest>& value() const { return value_; }
  // The digest as 64 lower-case hex digits; empty while nothing was delivered.
  std::string hex() const;

 private:
  std::optional<Sha256Digest> value_;
};

// A SHA-256 hasher fed chunk by chunk; close() delivers the digest into its sink.
class Sha256 {
 public:
  explicit Sha256(DigestSink& sink);
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void add(std::string_view bytes);
  void add(const void* data, std::size_t size);
  void close();

 private:
  struct State;
  std::unique_ptr<State> state_;
  DigestSink& sink_;
};

std::string toHex(std::string_view bytes);
Sha256Digest sha256(std::string_view bytes);
std::string sha256Hex(std::string_view bytes);

}  // namespace tolka::core
