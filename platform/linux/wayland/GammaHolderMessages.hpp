#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/GammaRamp.hpp"
#include "platform/DisplayGamma.hpp"

namespace dca::holder {

// The messages between the gamma holder and its clients, one message per packet of a
// SOCK_SEQPACKET socket. A message is a 12-byte header (magic, version, type, payload length, all
// little-endian) and its payload. Both sides treat what they receive as untrusted: every decoder
// checks the sizes against the header and the header against the packet, and bounds the counts.

inline constexpr std::uint32_t kMagic = 0x48414344;  // "DCAH" in the byte order on the wire
inline constexpr std::uint16_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 12;
/// At most this many outputs in one message; more than any desktop has.
inline constexpr std::uint32_t kMaxOutputs = 32;
/// Large enough for every message with kMaxOutputs outputs.
inline constexpr std::size_t kMaxMessageSize = 64 * 1024;

enum class MessageType : std::uint16_t {
  ListOutputs = 1,  ///< client: empty
  OutputList = 2,   ///< holder: count, then id u64 per output, primary first
  GetRamps = 3,     ///< client: count, then id u64 per output
  Ramps = 4,        ///< holder: count, then (id u64, has u32, 768 words) per output
  SetRamps = 5,     ///< client: count, then (id u64, 768 words) per output
  SetResults = 6,   ///< holder: count, then accepted u32 (0 or 1) per output, in order
  Changed = 7,      ///< holder, unasked: outputs came, went or may have lost their ramp
  Error = 8,        ///< holder: code u32, for a request it could not take
};

enum class ErrorCode : std::uint32_t {
  UnsupportedVersion = 1,
  Malformed = 2,
  UnexpectedType = 3,
};

/// One output's ramp as the holder has it: nullopt when nothing was set on it yet.
struct RampEntry {
  OutputId id = 0;
  std::optional<GammaRamp> ramp;
  friend bool operator==(const RampEntry&, const RampEntry&) = default;
};

/// A ramp to set on one output.
struct SetEntry {
  OutputId id = 0;
  GammaRamp ramp;
  friend bool operator==(const SetEntry&, const SetEntry&) = default;
};

/// The header of a packet whose version and size are right; its payload is what follows it.
struct Header {
  std::uint16_t version = 0;
  MessageType type = MessageType::Error;
  std::span<const std::byte> payload;
};

using Bytes = std::vector<std::byte>;

/// The header of `packet`: nullopt unless the magic is right, the type is known, the packet is no
/// larger than kMaxMessageSize and its length is exactly the header plus the payload length.
/// Another version still decodes, so that the holder can answer it with UnsupportedVersion.
[[nodiscard]] std::optional<Header> DecodeHeader(std::span<const std::byte> packet);

// Encoders: a whole packet; empty (never a valid packet) for more than kMaxOutputs entries.
[[nodiscard]] Bytes EncodeListOutputs();
[[nodiscard]] Bytes EncodeOutputList(std::span<const OutputId> outputs);
[[nodiscard]] Bytes EncodeGetRamps(std::span<const OutputId> outputs);
[[nodiscard]] Bytes EncodeRamps(std::span<const RampEntry> ramps);
[[nodiscard]] Bytes EncodeSetRamps(std::span<const SetEntry> ramps);
[[nodiscard]] Bytes EncodeSetResults(const std::vector<bool>& accepted);
[[nodiscard]] Bytes EncodeChanged();
[[nodiscard]] Bytes EncodeError(ErrorCode code);

// Payload decoders: nullopt when the payload is not exactly what its type says or has more than
// kMaxOutputs entries, a flag is neither 0 nor 1, or an entry without a ramp has non-zero words.
// What they accept is exactly what the encoders write.
[[nodiscard]] bool DecodeEmpty(std::span<const std::byte> payload);
[[nodiscard]] std::optional<std::vector<OutputId>> DecodeOutputList(
    std::span<const std::byte> payload);
[[nodiscard]] std::optional<std::vector<OutputId>> DecodeGetRamps(
    std::span<const std::byte> payload);
[[nodiscard]] std::optional<std::vector<RampEntry>> DecodeRamps(std::span<const std::byte> payload);
[[nodiscard]] std::optional<std::vector<SetEntry>> DecodeSetRamps(
    std::span<const std::byte> payload);
[[nodiscard]] std::optional<std::vector<bool>> DecodeSetResults(std::span<const std::byte> payload);
[[nodiscard]] std::optional<ErrorCode> DecodeError(std::span<const std::byte> payload);

}  // namespace dca::holder
