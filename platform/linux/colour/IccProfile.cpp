#include "platform/linux/colour/IccProfile.hpp"

#include <lcms2.h>
#include <lcms2_plugin.h>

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

// A LittleCMS context of its own for each use, so that its errors reach this call alone (the
// library's default handler is process-wide).
class Context {
 public:
  Context() : context_(cmsCreateContext(nullptr, &error_)) {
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
  static void Collect(cmsContext context, cmsUInt32Number /*code*/, const char* text) {
    auto* error = static_cast<std::string*>(cmsGetContextUserData(context));
    if (error != nullptr && text != nullptr) {
      *error = text;
    }
  }

  std::string error_;
  cmsContext context_;
};

ProfilePtr OpenProfile(const Context& context, std::span<const std::uint8_t> bytes) {
  return ProfilePtr(cmsOpenProfileFromMemTHR(context.get(), bytes.data(),
                                             static_cast<cmsUInt32Number>(bytes.size())));
}

}  // namespace

std::expected<GammaRamp, std::string> ReadCalibration(std::span<const std::uint8_t> profile) {
  const Context context;
  const ProfilePtr opened = OpenProfile(context, profile);
  if (opened == nullptr) {
    return std::unexpected(context.Why("not an ICC profile"));
  }
  GammaRamp ramp = IdentityRamp();
  if (cmsIsTag(opened.get(), cmsSigVcgtTag) == 0) {
    return ramp;
  }
  const auto* curves = static_cast<cmsToneCurve* const*>(cmsReadTag(opened.get(), cmsSigVcgtTag));
  if (curves == nullptr) {
    return std::unexpected(context.Why("unreadable calibration (vcgt) tag"));
  }
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    const cmsToneCurve* curve = curves[c];
    if (curve == nullptr) {
      return std::unexpected("calibration (vcgt) tag without three curves");
    }
    // Every curve, a formula too, carries a table of 16-bit words that LittleCMS evaluates.
    const cmsUInt32Number entries = cmsGetToneCurveEstimatedTableEntries(curve);
    const cmsUInt16Number* table = cmsGetToneCurveEstimatedTable(curve);
    if (entries == 0 || table == nullptr) {
      return std::unexpected("calibration (vcgt) curve without a table");
    }
    TableToChannel(std::span<const std::uint16_t>(table, entries), ramp.Channel(c));
  }
  return ramp;
}

std::expected<ProfileBytes, std::string> ProfileWithCalibration(std::span<const std::uint8_t> base,
                                                                const GammaRamp& ramp,
                                                                std::string_view description) {
  const Context context;
  if (context.get() == nullptr) {
    return std::unexpected("no memory for LittleCMS");
  }
  const ProfilePtr profile(base.empty() ? cmsCreate_sRGBProfileTHR(context.get())
                                        : OpenProfile(context, base).release());
  if (profile == nullptr) {
    return std::unexpected(context.Why("the profile to start from is no ICC profile"));
  }
  std::array<CurvePtr, kChannels> curves;
  std::array<cmsToneCurve*, kChannels> tag{};
  for (ChannelIndex c = 0; c < kChannels; ++c) {
    std::array<std::uint16_t, kInputLevels> table{};
    ChannelToTable(ramp.Channel(c), table);
    curves[static_cast<std::size_t>(c)].reset(
        cmsBuildTabulatedToneCurve16(context.get(), kInputLevels, table.data()));
    tag[static_cast<std::size_t>(c)] = curves[static_cast<std::size_t>(c)].get();
    if (tag[static_cast<std::size_t>(c)] == nullptr) {
      return std::unexpected(context.Why("cannot build the calibration curves"));
    }
  }
  const MluPtr name(cmsMLUalloc(context.get(), 1));
  const std::string text(description);
  if (name == nullptr || cmsMLUsetASCII(name.get(), "en", "US", text.c_str()) == 0 ||
      cmsWriteTag(profile.get(), cmsSigProfileDescriptionTag, name.get()) == 0 ||
      cmsWriteTag(profile.get(), cmsSigVcgtTag, tag.data()) == 0 ||
      cmsMD5computeID(profile.get()) == 0) {
    return std::unexpected(context.Why("cannot write the profile's tags"));
  }
  cmsUInt32Number size = 0;
  if (cmsSaveProfileToMem(profile.get(), nullptr, &size) == 0 || size == 0) {
    return std::unexpected(context.Why("cannot lay out the profile"));
  }
  ProfileBytes bytes(size);
  if (cmsSaveProfileToMem(profile.get(), bytes.data(), &size) == 0) {
    return std::unexpected(context.Why("cannot write the profile"));
  }
  bytes.resize(size);
  return bytes;
}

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
    hex += kDigits[byte >> 4U];
    hex += kDigits[byte & 0xFU];
  }
  return hex;
}

}  // namespace dca::colour
