#include "platform/linux/wayland/holder/HolderBus.hpp"

#include <cstdint>

namespace dca::holder {
namespace {

constexpr std::size_t kMaxBusName = 255;
constexpr std::string_view kHex = "0123456789abcdef";

bool LetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string HolderBusName(std::string_view waylandDisplay) {
  const std::string prefix = std::string(kInterface) + ".";
  // An element must not start with a digit; a leading _ keeps every name valid.
  std::string element = "_";
  for (const char c : waylandDisplay) {
    if (LetterOrDigit(c)) {
      element += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      element += '_';
      element += kHex[byte >> 4U];
      element += kHex[byte & 0xFU];
    }
  }
  if (prefix.size() + element.size() <= kMaxBusName) {
    return prefix + element;
  }
  // A display named by a long path: a hash of it, the same for every run of the session.
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : waylandDisplay) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  }
  std::string hashed = "h";
  for (int shift = 60; shift >= 0; shift -= 4) {
    hashed += kHex[(hash >> static_cast<unsigned>(shift)) & 0xFU];
  }
  return prefix + hashed;
}

}  // namespace dca::holder
