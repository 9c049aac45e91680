/*
 * Pins the packet format spoken between the gamma holder and its clients. Wire builds packets byte
 * by byte, and the tests compare them with what the encoders return or feed them, whole or
 * damaged, to the decoders. Decoding takes two steps in a fixed order: DecodeHeader checks the
 * packet as a whole and yields version, type and payload, then the decoder for that type checks
 * the payload. A packet is a 12-byte header (magic, version, type, payload length) followed by
 * that payload.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/wayland/GammaHolderMessages.hpp"
#include "tests/support/ExpectedRamp.hpp"

namespace dca::holder {
namespace {

// The wire form written out by hand, independent of the encoder: little-endian fields.
struct Wire {
  Bytes bytes;
  Wire& U16(std::uint16_t v) { return Put(v, 2); }
  Wire& U32(std::uint32_t v) { return Put(v, 4); }
  Wire& U64(std::uint64_t v) { return Put(v, 8); }
  // Lowest byte first: Put(0x0102, 2) appends 02 and then 01. Returning *this lets a packet be
  // written as one chain in field order.
  Wire& Put(std::uint64_t v, int size) {
    for (int i = 0; i < size; ++i) {
      bytes.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    }
    return *this;
  }
  // The length counts the payload alone and is taken as given, so a test can write a header that
  // disagrees with what follows. Offsets in the finished header are magic 0 to 3, version 4 and 5,
  // type 6 and 7, length 8 to 11; tests further down damage packets at these positions.
  Wire& Header(MessageType type, std::uint32_t length, std::uint16_t version = kVersion) {
    bytes.push_back(std::byte{'D'});
    bytes.push_back(std::byte{'C'});
    bytes.push_back(std::byte{'A'});
    bytes.push_back(std::byte{'H'});
    return U16(version).U16(static_cast<std::uint16_t>(type)).U32(length);
  }
  Wire& Ramp(const GammaRamp& ramp) {
    for (const std::int16_t w : ramp.words) {
      // bit_cast keeps the pattern of negative words: -1 goes out as FF FF.
      U16(std::bit_cast<std::uint16_t>(w));
    }
    return *this;
  }
};

TEST(HolderMessages, EncodersWriteTheDocumentedWireForm) {
  const GammaRamp ramp = test::SpreadRamp(1);
  // The second id has a different value in each of its eight bytes, so a swapped byte order or a
  // field cut to 32 bits shows.
  const std::vector<OutputId> ids{7, 0x0102030405060708ULL};
  const std::vector<RampEntry> ramps{{7, ramp}, {9, std::nullopt}};
  const std::vector<SetEntry> sets{{7, ramp}};
  struct Case {
    const char* name;
    Bytes encoded;
    Bytes expected;
  };
  // Payload lengths follow from the fields: two ids take 4 + 2 * 8 = 20 bytes and three results 4
  // + 3 * 4 = 16. A Ramps entry is an id, a 32-bit presence flag and the words, 12 + rampBytes; a
  // SetRamps entry has no flag, so 8 + rampBytes. An absent ramp still takes its full space,
  // filled with the words of GammaRamp{}.
  const std::size_t rampBytes = 2 * kRampWords;
  const Case cases[] = {
      {"ListOutputs", EncodeListOutputs(), Wire{}.Header(MessageType::ListOutputs, 0).bytes},
      {"OutputList", EncodeOutputList(ids),
       Wire{}.Header(MessageType::OutputList, 20).U32(2).U64(ids[0]).U64(ids[1]).bytes},
      {"GetRamps", EncodeGetRamps(ids),
       Wire{}.Header(MessageType::GetRamps, 20).U32(2).U64(ids[0]).U64(ids[1]).bytes},
      {"Ramps", EncodeRamps(ramps),
       Wire{}
           .Header(MessageType::Ramps, static_cast<std::uint32_t>(4 + 2 * (12 + rampBytes)))
           .U32(2)
           .U64(7)
           .U32(1)
           .Ramp(ramp)
           .U64(9)
           .U32(0)
           .Ramp(GammaRamp{})
           .bytes},
      {"SetRamps", EncodeSetRamps(sets),
       Wire{}
           .Header(MessageType::SetRamps, static_cast<std::uint32_t>(4 + 8 + rampBytes))
           .U32(1)
           .U64(7)
           .Ramp(ramp)
           .bytes},
      {"SetResults", EncodeSetResults({true, false, true}),
       Wire{}.Header(MessageType::SetResults, 16).U32(3).U32(1).U32(0).U32(1).bytes},
      {"Changed", EncodeChanged(), Wire{}.Header(MessageType::Changed, 0).bytes},
      {"Error", EncodeError(ErrorCode::UnsupportedVersion),
       Wire{}.Header(MessageType::Error, 4).U32(1).bytes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.encoded, c.expected) << c.name;
  }
}

TEST(HolderMessages, EveryMessageDecodesBackToWhatWasEncoded) {
  // The largest 64-bit id is an ordinary value to the format and must come back like the small
  // ones.
  const std::vector<OutputId> ids{1, 2, 0xFFFFFFFFFFFFFFFFULL};
  const std::vector<RampEntry> ramps{
      {1, test::SpreadRamp(1)}, {2, std::nullopt}, {3, test::SpreadRamp(3)}};
  const std::vector<SetEntry> sets{{1, test::SpreadRamp(4)}, {5, test::SpreadRamp(5)}};
  const std::vector<bool> results{false, true};

  // Checks version and type on the way, so the decoders below get their payload as a receiver
  // would, through DecodeHeader.
  const auto payload = [](const Bytes& packet, MessageType type) {
    const std::optional<Header> header = DecodeHeader(packet);
    EXPECT_TRUE(header.has_value());
    EXPECT_EQ(header->version, kVersion);
    EXPECT_EQ(header->type, type);
    return header->payload;
  };
  EXPECT_TRUE(DecodeEmpty(payload(EncodeListOutputs(), MessageType::ListOutputs)));
  EXPECT_TRUE(DecodeEmpty(payload(EncodeChanged(), MessageType::Changed)));
  const Bytes list = EncodeOutputList(ids);
  EXPECT_EQ(DecodeOutputList(payload(list, MessageType::OutputList)), ids);
  const Bytes get = EncodeGetRamps(ids);
  EXPECT_EQ(DecodeGetRamps(payload(get, MessageType::GetRamps)), ids);
  const Bytes got = EncodeRamps(ramps);
  EXPECT_EQ(DecodeRamps(payload(got, MessageType::Ramps)), ramps);
  const Bytes set = EncodeSetRamps(sets);
  EXPECT_EQ(DecodeSetRamps(payload(set, MessageType::SetRamps)), sets);
  const Bytes done = EncodeSetResults(results);
  EXPECT_EQ(DecodeSetResults(payload(done, MessageType::SetResults)), results);
  const Bytes error = EncodeError(ErrorCode::Malformed);
  EXPECT_EQ(DecodeError(payload(error, MessageType::Error)), ErrorCode::Malformed);

  // Empty lists are lists too.
  const Bytes none = EncodeOutputList({});
  EXPECT_EQ(DecodeOutputList(payload(none, MessageType::OutputList)), std::vector<OutputId>{});
}

TEST(HolderMessages, HeadersThatDoNotMatchThePacketAreRejected) {
  // One id gives a payload of 4 + 8 = 12 bytes. The damaged copies below each change one thing
  // about this packet.
  const Bytes good = EncodeGetRamps(std::vector<OutputId>{4});
  ASSERT_TRUE(DecodeHeader(good).has_value());
  struct Case {
    const char* name;
    Bytes packet;
  };
  Bytes badMagic = good;
  badMagic[0] = std::byte{'X'};
  Bytes longer = good;
  longer.push_back(std::byte{0});
  Bytes shorter = good;
  shorter.pop_back();
  Bytes lengthTooBig = good;
  // Byte 8 is the lowest of the length, so 12 becomes 255.
  lengthTooBig[8] = std::byte{0xFF};
  Bytes lengthHuge = good;
  // Byte 11 is the highest: the length becomes 0x8000000C, which would be negative in a signed
  // 32-bit integer.
  lengthHuge[11] = std::byte{0x80};
  // The stated length and the real payload size agree here, so the size limit alone must reject
  // the packet.
  Bytes oversized = Wire{}.Header(MessageType::SetRamps, kMaxMessageSize).bytes;
  oversized.resize(kHeaderSize + kMaxMessageSize);
  const Case cases[] = {
      {"empty", {}},
      {"half a header", Bytes(good.begin(), good.begin() + 6)},
      {"one byte short of a header", Bytes(good.begin(), good.begin() + kHeaderSize - 1)},
      {"wrong magic", badMagic},
      {"type 0", Wire{}.Header(static_cast<MessageType>(0), 0).bytes},
      {"type 9", Wire{}.Header(static_cast<MessageType>(9), 0).bytes},
      {"type 0xFFFF", Wire{}.Header(static_cast<MessageType>(0xFFFF), 0).bytes},
      {"a byte more than the length says", longer},
      {"a byte less than the length says", shorter},
      {"length larger than the packet", lengthTooBig},
      {"length past 2 GiB", lengthHuge},
      {"packet over the size limit", oversized},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DecodeHeader(c.packet).has_value()) << c.name;
  }
  // Another version still decodes, so that the holder can say which one it speaks.
  const std::optional<Header> other =
      DecodeHeader(Wire{}.Header(MessageType::ListOutputs, 0, 2).bytes);
  ASSERT_TRUE(other.has_value());
  EXPECT_EQ(other->version, 2);
}

TEST(HolderMessages, PayloadsThatDoNotMatchTheirTypeAreRejected) {
  const GammaRamp ramp = test::SpreadRamp(2);
  struct Case {
    const char* name;
    MessageType type;
    Bytes payload;
  };
  // The payloads go straight to their decoders with no header in front, so a decoder has to catch
  // the mismatch by itself. A count must fit the bytes exactly: too few and too many both fail.
  // For a count of 2^32-1, a size computed in 32 bits would wrap (8 * count gives 0xFFFFFFF8), so
  // the count cannot be multiplied carelessly.
  const Case cases[] = {
      {"list: no count", MessageType::OutputList, {}},
      {"list: count 2, one id", MessageType::OutputList, Wire{}.U32(2).U64(1).bytes},
      {"list: count 1, two ids", MessageType::OutputList, Wire{}.U32(1).U64(1).U64(2).bytes},
      {"list: a byte over", MessageType::OutputList, Wire{}.U32(1).U64(1).Put(0, 1).bytes},
      {"list: count past the limit", MessageType::OutputList,
       [] {
         Wire w;
         // The ids match the count, kMaxOutputs + 1 of them because the loop includes its bound,
         // so the limit is what has to refuse this payload.
         w.U32(kMaxOutputs + 1);
         for (std::uint32_t i = 0; i <= kMaxOutputs; ++i) {
           w.U64(i);
         }
         return w.bytes;
       }()},
      {"list: count 2^32-1", MessageType::OutputList, Wire{}.U32(0xFFFFFFFF).bytes},
      {"get: half an id", MessageType::GetRamps, Wire{}.U32(1).U32(1).bytes},
      {"ramps: has flag 2", MessageType::Ramps, Wire{}.U32(1).U64(1).U32(2).Ramp(ramp).bytes},
      {"ramps: words behind a missing ramp", MessageType::Ramps,
       Wire{}.U32(1).U64(1).U32(0).Ramp(ramp).bytes},
      {"ramps: ramp a word short", MessageType::Ramps,
       [&] {
         Bytes b = Wire{}.U32(1).U64(1).U32(1).Ramp(ramp).bytes;
         // Two bytes are one whole word, so an odd size does not give the cut away; the decoder
         // has to know how many words belong to a ramp.
         b.resize(b.size() - 2);
         return b;
       }()},
      {"set: ramp a byte short", MessageType::SetRamps,
       [&] {
         Bytes b = Wire{}.U32(1).U64(1).Ramp(ramp).bytes;
         b.pop_back();
         return b;
       }()},
      {"set: count 0 with a ramp after it", MessageType::SetRamps,
       Wire{}.U32(0).U64(1).Ramp(ramp).bytes},
      {"results: flag 0xFFFFFFFF", MessageType::SetResults, Wire{}.U32(1).U32(0xFFFFFFFF).bytes},
      {"results: count 3, two flags", MessageType::SetResults, Wire{}.U32(3).U32(1).U32(0).bytes},
      {"error: no code", MessageType::Error, {}},
      {"error: a code and more", MessageType::Error, Wire{}.U32(1).U32(0).bytes},
      {"empty: one byte", MessageType::ListOutputs, Bytes{std::byte{0}}},
  };
  for (const Case& c : cases) {
    // The switch has no default, so a compiler that warns about unhandled enumerators points here
    // when a message type is added.
    bool decoded = false;
    switch (c.type) {
      case MessageType::ListOutputs:
      case MessageType::Changed:
        decoded = DecodeEmpty(c.payload);
        break;
      case MessageType::OutputList:
        decoded = DecodeOutputList(c.payload).has_value();
        break;
      case MessageType::GetRamps:
        decoded = DecodeGetRamps(c.payload).has_value();
        break;
      case MessageType::Ramps:
        decoded = DecodeRamps(c.payload).has_value();
        break;
      case MessageType::SetRamps:
        decoded = DecodeSetRamps(c.payload).has_value();
        break;
      case MessageType::SetResults:
        decoded = DecodeSetResults(c.payload).has_value();
        break;
      case MessageType::Error:
        decoded = DecodeError(c.payload).has_value();
        break;
    }
    EXPECT_FALSE(decoded) << c.name;
  }
}

TEST(HolderMessages, NoTruncationOfAValidPacketDecodes) {
  const std::vector<SetEntry> sets{{1, test::SpreadRamp(6)}, {2, test::SpreadRamp(7)}};
  const Bytes packet = EncodeSetRamps(sets);
  // Sizes run from 0 to one byte short of the packet. Cuts below kHeaderSize fail for want of a
  // header, longer ones because the length field still states the full payload.
  for (std::size_t size = 0; size < packet.size(); ++size) {
    const std::span<const std::byte> cut(packet.data(), size);
    const std::optional<Header> header = DecodeHeader(cut);
    EXPECT_FALSE(header.has_value()) << size;
    // Even a payload cut out of it past a header that claims its size must not pass.
    if (size >= kHeaderSize) {
      EXPECT_FALSE(DecodeSetRamps(cut.subspan(kHeaderSize)).has_value()) << size;
    }
  }
}

// Decodes `packet` as whatever its header says and encodes the result again; nullopt when it
// does not decode.
std::optional<Bytes> Reencoded(const Bytes& packet) {
  const std::optional<Header> header = DecodeHeader(packet);
  // DecodeHeader lets other versions through, but the encoders write kVersion, so such a packet
  // could not come back equal. It counts as not decoded.
  if (!header || header->version != kVersion) {
    return std::nullopt;
  }
  const std::span<const std::byte> payload = header->payload;
  switch (header->type) {
    case MessageType::ListOutputs:
      return DecodeEmpty(payload) ? std::optional(EncodeListOutputs()) : std::nullopt;
    case MessageType::Changed:
      return DecodeEmpty(payload) ? std::optional(EncodeChanged()) : std::nullopt;
    case MessageType::OutputList: {
      const auto ids = DecodeOutputList(payload);
      return ids ? std::optional(EncodeOutputList(*ids)) : std::nullopt;
    }
    case MessageType::GetRamps: {
      const auto ids = DecodeGetRamps(payload);
      return ids ? std::optional(EncodeGetRamps(*ids)) : std::nullopt;
    }
    case MessageType::Ramps: {
      const auto ramps = DecodeRamps(payload);
      return ramps ? std::optional(EncodeRamps(*ramps)) : std::nullopt;
    }
    case MessageType::SetRamps: {
      const auto sets = DecodeSetRamps(payload);
      return sets ? std::optional(EncodeSetRamps(*sets)) : std::nullopt;
    }
    case MessageType::SetResults: {
      const auto results = DecodeSetResults(payload);
      return results ? std::optional(EncodeSetResults(*results)) : std::nullopt;
    }
    case MessageType::Error: {
      const auto code = DecodeError(payload);
      return code ? std::optional(EncodeError(*code)) : std::nullopt;
    }
  }
  // Reached just for a type value without a case above.
  return std::nullopt;
}

// Random damage to valid packets of every type (seeded, so a failure repeats): whatever still
// decodes must be exactly what the encoder would write for the decoded value, so nothing in a
// packet escapes the checks.
TEST(HolderMessages, DamagedPacketsEitherFailOrAreExactlyCanonical) {
  const std::vector<OutputId> ids{3, 4};
  // One packet of each type. In those with ids, words or flags, a changed bit can still make a
  // legal message.
  const std::vector<Bytes> valid{
      EncodeListOutputs(),
      EncodeOutputList(ids),
      EncodeGetRamps(ids),
      EncodeRamps(std::vector<RampEntry>{{3, test::SpreadRamp(8)}, {4, std::nullopt}}),
      EncodeSetRamps(std::vector<SetEntry>{{3, test::SpreadRamp(9)}}),
      EncodeSetResults({true, false}),
      EncodeChanged(),
      EncodeError(ErrorCode::UnexpectedType),
  };
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  const auto next = [&state](std::uint64_t bound) {
    // A linear congruential step modulo 2^64. The low bits of such a generator repeat after short
    // periods, so the result comes from the upper 31. The bound is a divisor and must not be zero.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return (state >> 33) % bound;
  };
  // Counts the rounds that reach the comparison; with none, the property would hold without having
  // been tested.
  int decoded = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes packet = valid[next(valid.size())];
    switch (next(4)) {
      case 0:  // flip bits in a few bytes
        // One to three flips. They may hit the same bit twice and cancel, which leaves a valid
        // packet that must then compare equal.
        for (std::uint64_t k = next(3) + 1; k > 0; --k) {
          packet[next(packet.size())] ^= static_cast<std::byte>(1U << next(8));
        }
        break;
      case 1:  // cut the end off
        // next returns at most size() - 1, so at least one byte is lost, and the packet may end up
        // empty.
        packet.resize(next(packet.size()));
        break;
      case 2:  // add bytes
        // 1 to 16 extra bytes, which make the packet longer than its header says.
        for (std::uint64_t k = next(16) + 1; k > 0; --k) {
          packet.push_back(static_cast<std::byte>(next(256)));
        }
        break;
      default:  // damage the header only
        // The new byte may equal the old one, so this too can leave the packet intact.
        packet[next(kHeaderSize)] = static_cast<std::byte>(next(256));
        break;
    }
    const std::optional<Bytes> again = Reencoded(packet);
    if (again) {
      ++decoded;
      EXPECT_EQ(*again, packet) << "round " << round;
    }
  }
  // Some damage keeps a packet valid (a changed id or word): the property was exercised.
  EXPECT_GT(decoded, 100);
}

TEST(HolderMessages, EncodersRefuseMoreOutputsThanTheLimit) {
  // One entry too many for each list type. An empty result is how an encoder signals refusal; a
  // real packet has at least its header.
  const std::vector<OutputId> ids(kMaxOutputs + 1, 1);
  const std::vector<RampEntry> ramps(kMaxOutputs + 1);
  const std::vector<SetEntry> sets(kMaxOutputs + 1);
  const std::vector<bool> results(kMaxOutputs + 1, true);
  EXPECT_TRUE(EncodeOutputList(ids).empty());
  EXPECT_TRUE(EncodeGetRamps(ids).empty());
  EXPECT_TRUE(EncodeRamps(ramps).empty());
  EXPECT_TRUE(EncodeSetRamps(sets).empty());
  EXPECT_TRUE(EncodeSetResults(results).empty());
  // At the limit they still fit in one packet.
  const Bytes full = EncodeRamps(std::vector<RampEntry>(kMaxOutputs, RampEntry{1, GammaRamp{}}));
  // Ramps is the largest message per output, 4 bytes more than SetRamps because of the flag, so if
  // it fits at kMaxOutputs, the other lists fit too.
  EXPECT_LE(full.size(), kMaxMessageSize);
  EXPECT_TRUE(DecodeHeader(full).has_value());
}

}  // namespace
}  // namespace dca::holder
