/*
 * Turns the holder's messages into little-endian packets and back. A packet is a header of magic,
 * version, type and payload length, then the payload; lists start with a 32-bit count. The
 * encoders build packets with Writer and return an empty one for a list over kMaxOutputs. A
 * receiver calls DecodeHeader first, then hands the payload to the decoder for its type, which
 * accepts it only at its exact length.
 */
#include "platform/linux/wayland/GammaHolderMessages.hpp"

#include <bit>
#include <cstring>

namespace dca::holder {
namespace {

// 768 words of two bytes each, 1536 bytes.
constexpr std::size_t kRampBytes = kRampWords * 2;

// Builds one packet: the constructor writes the header, the calls after it append the payload in
// order, and Finish comes last and only once, since it moves the bytes out.
class Writer {
 public:
  // `payloadSize` only reserves memory; a wrong or missing value costs reallocations, not
  // correctness.
  explicit Writer(MessageType type, std::size_t payloadSize = 0) {
    bytes_.reserve(kHeaderSize + payloadSize);
    U32(kMagic);
    U16(kVersion);
    U16(static_cast<std::uint16_t>(type));
    U32(0);  // the payload length, filled in by Finish
  }
  void U16(std::uint16_t v) { Put(v, 2); }
  void U32(std::uint32_t v) { Put(v, 4); }
  void U64(std::uint64_t v) { Put(v, 8); }
  void Ramp(const GammaRamp& ramp) {
    if constexpr (std::endian::native == std::endian::little) {
      // The words are already in wire order: one copy instead of 768 appends.
      const auto* begin = reinterpret_cast<const std::byte*>(ramp.words.data());
      bytes_.insert(bytes_.end(), begin, begin + kRampBytes);
    } else {
      for (const std::int16_t word : ramp.words) {
        U16(std::bit_cast<std::uint16_t>(word));
      }
    }
  }
  // Appends the `count` lowest bytes of `v`, lowest first: 0x1234 with a count of 2 gives 34 12.
  void Put(std::uint64_t v, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      bytes_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFFU));
    }
  }
  Bytes Finish() {
    const auto length = static_cast<std::uint32_t>(bytes_.size() - kHeaderSize);
    for (unsigned i = 0; i < 4; ++i) {
      // The length follows magic (4 bytes), version (2) and type (2), hence offset 8. A list of
      // two ids has a payload of 4 + 2 * 8 = 20 bytes, written as 14 00 00 00.
      bytes_[8 + i] = static_cast<std::byte>((length >> (8 * i)) & 0xFFU);
    }
    return std::move(bytes_);
  }

 private:
  Bytes bytes_;
};

// Reads little-endian fields; every read past the end fails and leaves the reader failed.
class Reader {
 public:
  explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}

  bool U16(std::uint16_t& v) {
    std::uint64_t wide = 0;
    if (!Read(2, wide)) {
      return false;
    }
    v = static_cast<std::uint16_t>(wide);
    return true;
  }
  bool U32(std::uint32_t& v) {
    std::uint64_t wide = 0;
    if (!Read(4, wide)) {
      return false;
    }
    v = static_cast<std::uint32_t>(wide);
    return true;
  }
  bool U64(std::uint64_t& v) { return Read(8, v); }
  bool Flag(bool& v) {
    std::uint32_t raw = 0;
    // Values other than 0 and 1 are refused, so a flag has just one encoding for each meaning.
    if (!U32(raw) || raw > 1) {
      return false;
    }
    v = raw == 1;
    return true;
  }
  bool Ramp(GammaRamp& ramp) {
    // Checks the whole ramp at once, which is why the word-by-word branch can ignore the result of
    // U16.
    if (bytes_.size() - offset_ < kRampBytes) {
      return false;
    }
    if constexpr (std::endian::native == std::endian::little) {
      // memcpy works at any alignment, and the ramp may start anywhere in the packet.
      std::memcpy(ramp.words.data(), bytes_.data() + offset_, kRampBytes);
      offset_ += kRampBytes;
    } else {
      for (std::int16_t& word : ramp.words) {
        std::uint16_t raw = 0;
        static_cast<void>(U16(raw));
        word = std::bit_cast<std::int16_t>(raw);
      }
    }
    return true;
  }
  /// The count that starts a list, when it is within kMaxOutputs and exactly `entrySize` bytes
  /// per entry remain.
  bool Count(std::size_t entrySize, std::uint32_t& count) {
    // The limit is tested before the product, and before callers allocate `count` entries.
    // Equality refuses missing and surplus bytes alike: two ids need exactly 16 bytes after the
    // count.
    return U32(count) && count <= kMaxOutputs && bytes_.size() - offset_ == count * entrySize;
  }
  [[nodiscard]] bool AtEnd() const { return offset_ == bytes_.size(); }

 private:
  bool Read(std::size_t size, std::uint64_t& v) {
    if (bytes_.size() - offset_ < size) {
      return false;
    }
    v = 0;
    for (std::size_t i = 0; i < size; ++i) {
      // Widened to 64 bits first, since the shift goes up to 56 and would not fit an int.
      v |= std::uint64_t{std::to_integer<std::uint8_t>(bytes_[offset_ + i])} << (8 * i);
    }
    offset_ += size;
    return true;
  }

  std::span<const std::byte> bytes_;
  // Never passes the end, because reads check before advancing; the unsigned `size - offset_`
  // therefore cannot wrap.
  std::size_t offset_ = 0;
};

// Takes the types as one unbroken run from ListOutputs to Error; a type added outside that range
// would be refused.
bool KnownType(std::uint16_t type) {
  return type >= static_cast<std::uint16_t>(MessageType::ListOutputs) &&
         type <= static_cast<std::uint16_t>(MessageType::Error);
}

Bytes EncodeIds(MessageType type, std::span<const OutputId> outputs) {
  if (outputs.size() > kMaxOutputs) {
    // Empty stands for failure, as a real packet has at least its header. HolderClient::Ask does
    // not send it.
    return {};
  }
  Writer writer(type);
  writer.U32(static_cast<std::uint32_t>(outputs.size()));
  for (const OutputId id : outputs) {
    writer.U64(id);
  }
  return writer.Finish();
}

std::optional<std::vector<OutputId>> DecodeIds(std::span<const std::byte> payload) {
  Reader reader(payload);
  std::uint32_t count = 0;
  if (!reader.Count(8, count)) {
    return std::nullopt;
  }
  std::vector<OutputId> outputs(count);
  for (OutputId& id : outputs) {
    // Cannot fail: Count has proved that 8 bytes per id are there.
    static_cast<void>(reader.U64(id));
  }
  return outputs;
}

}  // namespace

// Checks everything but the version, which is returned for the caller to judge; HolderClient takes
// only kVersion. The payload is a view into `packet`, not a copy.
std::optional<Header> DecodeHeader(std::span<const std::byte> packet) {
  if (packet.size() < kHeaderSize || packet.size() > kMaxMessageSize) {
    return std::nullopt;
  }
  Reader reader(packet);
  std::uint32_t magic = 0;
  std::uint16_t version = 0;
  std::uint16_t type = 0;
  std::uint32_t length = 0;
  // The size check above covers these 12 bytes, so the reads succeed and their result can be
  // dropped.
  static_cast<void>(reader.U32(magic) && reader.U16(version) && reader.U16(type) &&
                    reader.U32(length));
  // A packet holds exactly one message, so the stated length must match the rest: 20 in a packet
  // of 32 bytes.
  if (magic != kMagic || !KnownType(type) || length != packet.size() - kHeaderSize) {
    return std::nullopt;
  }
  return Header{version, static_cast<MessageType>(type), packet.subspan(kHeaderSize)};
}

Bytes EncodeListOutputs() {
  return Writer(MessageType::ListOutputs).Finish();
}

Bytes EncodeOutputList(std::span<const OutputId> outputs) {
  return EncodeIds(MessageType::OutputList, outputs);
}

Bytes EncodeGetRamps(std::span<const OutputId> outputs) {
  return EncodeIds(MessageType::GetRamps, outputs);
}

Bytes EncodeRamps(std::span<const RampEntry> ramps) {
  if (ramps.size() > kMaxOutputs) {
    return {};
  }
  // Four bytes of count, then per entry 8 of id, 4 of flag and the ramp.
  Writer writer(MessageType::Ramps, 4 + ramps.size() * (12 + kRampBytes));
  writer.U32(static_cast<std::uint32_t>(ramps.size()));
  for (const RampEntry& entry : ramps) {
    writer.U64(entry.id);
    writer.U32(entry.ramp ? 1 : 0);
    // An output without a ramp still takes a full-sized entry, filled with a default ramp, because
    // Count relies on entries of equal size.
    writer.Ramp(entry.ramp.value_or(GammaRamp{}));
  }
  return writer.Finish();
}

Bytes EncodeSetRamps(std::span<const SetEntry> ramps) {
  if (ramps.size() > kMaxOutputs) {
    return {};
  }
  // These entries have no flag, as each one carries a ramp: two take 4 + 2 * (8 + 1536) = 3092
  // bytes.
  Writer writer(MessageType::SetRamps, 4 + ramps.size() * (8 + kRampBytes));
  writer.U32(static_cast<std::uint32_t>(ramps.size()));
  for (const SetEntry& entry : ramps) {
    writer.U64(entry.id);
    writer.Ramp(entry.ramp);
  }
  return writer.Finish();
}

// The answers go without ids, so they must stand in the order of the ramps in the request.
Bytes EncodeSetResults(const std::vector<bool>& accepted) {
  if (accepted.size() > kMaxOutputs) {
    return {};
  }
  Writer writer(MessageType::SetResults);
  writer.U32(static_cast<std::uint32_t>(accepted.size()));
  for (const bool ok : accepted) {
    writer.U32(ok ? 1 : 0);
  }
  return writer.Finish();
}

Bytes EncodeChanged() {
  return Writer(MessageType::Changed).Finish();
}

Bytes EncodeError(ErrorCode code) {
  Writer writer(MessageType::Error);
  writer.U32(static_cast<std::uint32_t>(code));
  return writer.Finish();
}

bool DecodeEmpty(std::span<const std::byte> payload) {
  return payload.empty();
}

std::optional<std::vector<OutputId>> DecodeOutputList(std::span<const std::byte> payload) {
  return DecodeIds(payload);
}

std::optional<std::vector<OutputId>> DecodeGetRamps(std::span<const std::byte> payload) {
  return DecodeIds(payload);
}

std::optional<std::vector<RampEntry>> DecodeRamps(std::span<const std::byte> payload) {
  Reader reader(payload);
  std::uint32_t count = 0;
  if (!reader.Count(12 + kRampBytes, count)) {
    return std::nullopt;
  }
  std::vector<RampEntry> ramps(count);
  for (RampEntry& entry : ramps) {
    bool has = false;
    GammaRamp ramp;
    // Unlike in the other list of ramps, these reads are checked: Count settles the length, but a
    // flag may still hold a bad value.
    if (!reader.U64(entry.id) || !reader.Flag(has) || !reader.Ramp(ramp)) {
      return std::nullopt;
    }
    // Without a ramp the words must be zero: one packet per message, nothing hidden in it.
    if (has) {
      entry.ramp = ramp;
    } else if (ramp != GammaRamp{}) {
      return std::nullopt;
    }
  }
  return ramps;
}

std::optional<std::vector<SetEntry>> DecodeSetRamps(std::span<const std::byte> payload) {
  Reader reader(payload);
  std::uint32_t count = 0;
  if (!reader.Count(8 + kRampBytes, count)) {
    return std::nullopt;
  }
  std::vector<SetEntry> ramps(count);
  for (SetEntry& entry : ramps) {
    // Any bit pattern is a valid id or word, so with the length proved by Count nothing can fail
    // here.
    static_cast<void>(reader.U64(entry.id) && reader.Ramp(entry.ramp));
  }
  return ramps;
}

std::optional<std::vector<bool>> DecodeSetResults(std::span<const std::byte> payload) {
  Reader reader(payload);
  std::uint32_t count = 0;
  if (!reader.Count(4, count)) {
    return std::nullopt;
  }
  std::vector<bool> accepted(count);
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    // A vector<bool> element is no real bool that Flag could refer to, so the value goes through a
    // local.
    bool ok = false;
    if (!reader.Flag(ok)) {
      return std::nullopt;
    }
    accepted[i] = ok;
  }
  return accepted;
}

std::optional<ErrorCode> DecodeError(std::span<const std::byte> payload) {
  Reader reader(payload);
  std::uint32_t code = 0;
  // Exactly four bytes are accepted. The number itself is not compared with the enumerators, so
  // callers may get a value that none of them names.
  if (!reader.U32(code) || !reader.AtEnd()) {
    return std::nullopt;
  }
  return static_cast<ErrorCode>(code);
}

}  // namespace dca::holder
