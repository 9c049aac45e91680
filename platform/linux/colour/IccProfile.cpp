/*
 * Reads calibration curves and metadata from ICC profiles held in memory, and makes new profiles
 * that carry a given ramp, all through LittleCMS. The functions that take a profile create a
 * Context, open the bytes in it and return either the result or an Error, worded where possible by
 * LittleCMS itself. Metadata passes between UTF-8 and the dictionary's wide strings through
 * WideText and NarrowText. When a profile is made, its tags are written first, then its ID is
 * computed, then it is saved.
 */
#include "platform/linux/colour/IccProfile.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "core/Resample.hpp"
#include "platform/UniqueHandle.hpp"

namespace dca::colour {
namespace {

using ProfilePtr = UniqueHandle<cmsHPROFILE, &cmsCloseProfile>;
using CurvePtr = UniqueHandle<cmsToneCurve*, &cmsFreeToneCurve>;
using MluPtr = UniqueHandle<cmsMLU*, &cmsMLUfree>;
using DictionaryPtr = UniqueHandle<cmsHANDLE, &cmsDictFree>;

// A LittleCMS context of its own for each use, so that its errors reach this call alone (the
// library's default handler is process-wide).
class Context {
 public:
  // LittleCMS keeps the address of `error_` as user data, so `error_` is declared ahead of
  // `context_` and the object cannot be copied.
  Context() : context_(cmsCreateContext(nullptr, &error_)) {
    // To LittleCMS a null context means the global one, so setting the handler on it would change
    // error handling for the whole process.
    if (context_ != nullptr) {
      cmsSetLogErrorHandlerTHR(context_, &Collect);
    }
  }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    if (context_ != nullptr) {
      cmsDeleteContext(context_);
    }
  }

  [[nodiscard]] cmsContext get() const { return context_; }
  /// What LittleCMS last complained of, or `fallback`.
  [[nodiscard]] std::string Why(std::string_view fallback) const {
    return error_.empty() ? std::string(fallback) : error_;
  }

 private:
  // The user data is the `error_` of the Context that made `context`; a later message replaces an
  // earlier one.
  static void Collect(cmsContext context, cmsUInt32Number /*code*/, const char* text) {
    auto* error = static_cast<std::string*>(cmsGetContextUserData(context));
    if (error != nullptr && text != nullptr) {
      *error = text;
    }
  }

  std::string error_;
  cmsContext context_;
};

// Null when the bytes do not open as a profile. The profile lives in `context` and must be closed
// before it, so callers declare the Context first.
ProfilePtr OpenProfile(const Context& context, std::span<const std::uint8_t> bytes) {
  return ProfilePtr(cmsOpenProfileFromMemTHR(context.get(), bytes.data(),
                                             static_cast<cmsUInt32Number>(bytes.size())));
}

// The dictionary keeps UTF-16, which LittleCMS writes a unit per wchar_t of what it is given and
// reads back as whole characters. Every value here comes as UTF-8 from D-Bus or Wayland, which
// carry nothing else; a byte that is no UTF-8 all the same becomes U+FFFD.
constexpr std::uint32_t kHighSurrogate = 0xD800;
// Also the end of the high surrogates, which run from 0xD800 up to here.
constexpr std::uint32_t kLowSurrogate = 0xDC00;
constexpr std::uint32_t kReplacement = 0xFFFD;

// The character of the UTF-8 sequence that starts at text[at] and its length; 0 when none does.
std::size_t Decode(std::string_view text, std::size_t at, std::uint32_t& point) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t lead = byte(0);
  // The top bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes. A continuation
  // byte such as 0x80 matches no case and gives 0.
  const std::size_t length = lead < 0x80          ? 1
                             : (lead >> 5U) == 6  ? 2
                             : (lead >> 4U) == 14 ? 3
                             : (lead >> 3U) == 30 ? 4
                                                  : 0;
  // Checked before the loop, which would otherwise read past the end of a sequence cut short.
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  static constexpr std::uint8_t kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // The least value that needs each length, to refuse overlong forms: 0xC0 0x80 decodes to 0,
  // which is below 0x80.
  static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  point = lead & kLeadMask[length];
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) >> 6U) != 2) {
      return 0;
    }
    // Each continuation byte adds six bits: 0xE2 0x82 0xAC goes from 0x2 through 0x82 to 0x20AC.
    point = point << 6U | (byte(i) & 0x3FU);
  }
  const bool surrogate = point >= kHighSurrogate && point < 0xE000;
  return point < kSmallest[length] || point > 0x10FFFF || surrogate ? 0 : length;
}

std::wstring WideText(std::string_view text) {
  std::wstring wide;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t point = kReplacement;
    const std::size_t length = Decode(text, at, point);
    if (length == 0) {
      // Decode may have left a half-built value in `point` before it gave up.
      point = kReplacement;
    }
    // Only the one bad byte is skipped, so the text after it survives; 0xE2 0x82 at the end of the
    // text becomes two U+FFFD.
    at += length == 0 ? 1 : length;
    if (point >= 0x10000) {
      // U+1F600 leaves 0xF600 here: its upper ten bits make 0xD83D, its lower ten 0xDE00.
      point -= 0x10000;
      wide += static_cast<wchar_t>(kHighSurrogate + (point >> 10U));
      point = kLowSurrogate + (point & 0x3FFU);
    }
    wide += static_cast<wchar_t>(point);
  }
  return wide;
}

void AppendUtf8(std::string& text, std::uint32_t point) {
  if (point < 0x80) {
    text += static_cast<char>(point);
    return;
  }
  // U+20AC takes two continuation bytes: 0xE0 | 0x2, then 0x80 | 0x02 and 0x80 | 0x2C, which is
  // 0xE2 0x82 0xAC. The caller keeps `point` within 0x10FFFF, as four bytes are the most written
  // here.
  const unsigned continuations = point < 0x800 ? 1 : point < 0x10000 ? 2 : 3;
  static constexpr std::uint8_t kLead[] = {0, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLead[continuations] | (point >> (6U * continuations)));
  for (unsigned i = continuations; i-- > 0;) {
    text += static_cast<char>(0x80U | ((point >> (6U * i)) & 0x3FU));
  }
}

// Whole characters as LittleCMS reads them; a surrogate pair left as two units is joined.
std::string NarrowText(const wchar_t* wide) {
  std::string text;
  for (; wide != nullptr && *wide != 0; ++wide) {
    auto point = static_cast<std::uint32_t>(*wide);
    // At worst this is the terminator, since the current unit is not 0.
    const auto next = static_cast<std::uint32_t>(wide[1]);
    if (point >= kHighSurrogate && point < kLowSurrogate && next >= kLowSurrogate &&
        next < 0xE000) {
      // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600; the extra step
      // skips the second unit.
      point = 0x10000 + ((point - kHighSurrogate) << 10U) + (next - kLowSurrogate);
      ++wide;
    }
    // A surrogate without its partner cannot be written as UTF-8 and is replaced.
    const bool valid = point <= 0x10FFFF && (point < kHighSurrogate || point >= 0xE000);
    AppendUtf8(text, valid ? point : kReplacement);
  }
  return text;
}

ProfileMetadata MetadataOf(cmsHPROFILE profile) {
  ProfileMetadata metadata;
  // The dictionary belongs to the profile and is not freed here. A missing and an unreadable tag
  // both come out as empty metadata.
  const auto dictionary = static_cast<cmsHANDLE>(cmsReadTag(profile, cmsSigMetaTag));
  if (dictionary == nullptr) {
    return metadata;
  }
  for (const cmsDICTentry* entry = cmsDictGetEntryList(dictionary); entry != nullptr;
       entry = cmsDictNextEntry(entry)) {
    metadata.emplace_back(NarrowText(entry->Name), NarrowText(entry->Value));
  }
  return metadata;
}

// `metadata` over what the profile's dictionary has, written back as its dictionary.
bool WriteMetadata(const Context& context, cmsHPROFILE profile, const ProfileMetadata& metadata) {
  // With nothing to add, the dictionary of the starting profile stays untouched.
  if (metadata.empty()) {
    return true;
  }
  ProfileMetadata merged = MetadataOf(profile);
  for (const auto& [name, value] : metadata) {
    // Drops old entries of that name first, so A=1, B=2 with a new B=3 ends as A=1, B=3; of two
    // new entries with one name the later wins.
    std::erase_if(merged, [&name](const auto& entry) { return entry.first == name; });
    merged.emplace_back(name, value);
  }
  const DictionaryPtr dictionary(cmsDictAlloc(context.get()));
  if (dictionary == nullptr) {
    return false;
  }
  for (const auto& [name, value] : merged) {
    // LittleCMS copies both strings, so the temporaries may go at the end of the call.
    if (cmsDictAddEntry(dictionary.get(), WideText(name).c_str(), WideText(value).c_str(), nullptr,
                        nullptr) == 0) {
      return false;
    }
  }
  return cmsWriteTag(profile, cmsSigMetaTag, dictionary.get()) != 0;
}

// The calibration curves of `ramp`, one per channel.
bool BuildCurves(const Context& context, const GammaRamp& ramp,
                 std::array<CurvePtr, kChannels>& curves) {
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    std::array<std::uint16_t, kInputLevels> table{};
    ChannelToTable(ramp.Channel(c), table);
    CurvePtr& curve = curves[static_cast<std::size_t>(c)];
    // The curve gets its own copy of `table`, which ends with this pass.
    curve.reset(cmsBuildTabulatedToneCurve16(context.get(), kInputLevels, table.data()));
    if (curve == nullptr) {
      return false;
    }
  }
  return true;
}

std::expected<ProfileBytes, Error> SaveProfile(const Context& context, cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  // Without a buffer this call only measures the size; the second one writes the bytes.
  if (cmsSaveProfileToMem(profile, nullptr, &size) == 0 || size == 0) {
    return std::unexpected(Error{"lay out the profile", context.Why("")});
  }
  ProfileBytes bytes(size);
  if (cmsSaveProfileToMem(profile, bytes.data(), &size) == 0) {
    return std::unexpected(Error{"write the profile", context.Why("")});
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

std::expected<GammaRamp, Error> ReadCalibration(std::span<const std::uint8_t> profile) {
  const Context context;
  const ProfilePtr opened = OpenProfile(context, profile);
  if (opened == nullptr) {
    return std::unexpected(Error{"read the calibration", context.Why("not an ICC profile")});
  }
  GammaRamp ramp = IdentityRamp();
  // A profile without the tag is no failure: it calibrates nothing, so the identity ramp stands.
  if (cmsIsTag(opened.get(), cmsSigVcgtTag) == 0) {
    return ramp;
  }
  // The tag reads as an array of three curve pointers that the profile owns; they hold only while
  // `opened` does.
  const auto* curves = static_cast<cmsToneCurve* const*>(cmsReadTag(opened.get(), cmsSigVcgtTag));
  if (curves == nullptr) {
    return std::unexpected(
        Error{"read the calibration", context.Why("unreadable calibration (vcgt) tag")});
  }
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const cmsToneCurve* curve = curves[c];
    if (curve == nullptr) {
      return std::unexpected(
          Error{"read the calibration", "calibration (vcgt) tag without three curves"});
    }
    // Every curve, a formula too, carries a table of 16-bit words that LittleCMS evaluates.
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    if (entries == 0 || table == nullptr) {
      return std::unexpected(
          Error{"read the calibration", "calibration (vcgt) curve without a table"});
    }
    // The table need not have 256 entries, so its own length goes along.
    TableToChannel(std::span<const std::uint16_t>(table, entries), ramp.Channel(c));
  }
  return ramp;
}

// A profile that opens but has no dictionary gives empty metadata, not an error.
std::expected<ProfileMetadata, Error> ReadMetadata(std::span<const std::uint8_t> profile) {
  const Context context;
  const ProfilePtr opened = OpenProfile(context, profile);
  if (opened == nullptr) {
    return std::unexpected(Error{"read the metadata", context.Why("not an ICC profile")});
  }
  return MetadataOf(opened.get());
}

std::expected<ProfileBytes, Error> ProfileWithCalibration(std::span<const std::uint8_t> base,
                                                          const GammaRamp& ramp,
                                                          std::string_view description,
                                                          const ProfileMetadata& metadata) {
  const Context context;
  // Going on with a null context would work in the global one, where no error reaches `context`.
  if (context.get() == nullptr) {
    return std::unexpected(Error{"make the profile", "no memory for LittleCMS"});
  }
  // An empty `base` starts from the built-in sRGB profile; release() passes an opened one on, so
  // that a single handle closes either.
  const ProfilePtr profile(base.empty() ? cmsCreate_sRGBProfileTHR(context.get())
                                        : OpenProfile(context, base).release());
  if (profile == nullptr) {
    return std::unexpected(
        Error{"make the profile", context.Why("the profile to start from is no ICC profile")});
  }
  std::array<CurvePtr, kChannels> curves;
  if (!BuildCurves(context, ramp, curves)) {
    return std::unexpected(
        Error{"make the profile", context.Why("cannot build the calibration curves")});
  }
  // LittleCMS takes the tag as plain pointers; `curves` keeps ownership and must outlive the
  // write.
  std::array<cmsToneCurve*, kChannels> tag{};
  std::ranges::transform(curves, tag.begin(), [](const CurvePtr& curve) { return curve.get(); });
  const MluPtr name(cmsMLUalloc(context.get(), 1));
  // A copy, because a string_view need not end in the zero that LittleCMS looks for.
  const std::string text(description);
  // Stops at the first step that fails. The ID is an MD5 over the profile's contents, so it comes
  // last: a tag written after it would leave it stale.
  if (name == nullptr || cmsMLUsetASCII(name.get(), "en", "US", text.c_str()) == 0 ||
      cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, name.get()) == 0 ||
      cmsWriteTag(profile.get(), cmsSigVcgtTag, tag.data()) == 0 ||
      !WriteMetadata(context, profile.get(), metadata) || cmsMD5computeID(profile.get()) == 0) {
    return std::unexpected(Error{"make the profile", context.Why("cannot write its tags")});
  }
  return SaveProfile(context, profile.get());
}

// Gives 32 lowercase digits, or an empty string when the hash cannot be set up.
std::string Md5Hex(std::span<const std::uint8_t> bytes) {
  const Context context;
  cmsHANDLE md5 = cmsMD5alloc(context.get());
  if (md5 == nullptr) {
    return {};
  }
  cmsMD5add(md5, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
  cmsProfileID digest{};
  cmsMD5finish(&digest, md5);  // frees md5
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const cmsUInt8Number byte : digest.ID8) {
    // High half first: 0xA5 becomes "a5".
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0xFU];
  }
  return hex;
}

}  // namespace dca::colour
