/*
 * Drives a GNOME colour session for tests: it installs profiles, makes them default, sets the
 * night light's temperature and reads back what colord, the profile files and the X server hold.
 * Questions to colord go through the colormgr tool, whose text Fields picks apart; RegisterProfile
 * talks to colord through libcolord instead. Little CMS builds the test profiles and reads tags
 * back from files. MutterWords computes the gamma words to expect from a calibration and the night
 * light's factors, and WaitForCrtc polls the server until given words appear. Failures mostly
 * surface as exceptions, except where an empty result or nullopt is a valid answer.
 */
#include "tests/support/gnome/GnomeSession.hpp"

#include <algorithm>

#include <colord.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tests/support/program/ProcessRun.hpp"

namespace dca::gnome {
namespace {

using namespace std::chrono_literals;

// ICC data is big-endian whatever the host, so the high byte goes first: 0x0102 becomes 01 02.
// Bits above the lowest 16 are dropped.
void PutBigEndian16(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8U));
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFFU));
}

void PutBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  PutBigEndian16(bytes, value >> 16U);
  PutBigEndian16(bytes, value & 0xFFFFU);
}

// Hands back the exit status unchecked, for callers to whom a failure is an answer, such as the
// polling in InstallDefault; Colormgr is the variant that throws. LC_ALL=C keeps the output
// untranslated, since the keys given to Fields are English.
drive::Finished RunColormgr(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"colormgr"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return drive::RunCaptured(argv, {"LC_ALL=C"});
}

// Throws when no line has the key, so a missing field cannot pass for an empty one; a key with
// nothing after it still gives an empty string.
std::string FirstField(const std::string& text, const std::string& key) {
  const std::vector<std::string> fields = Fields(text, key);
  if (fields.empty()) {
    throw std::runtime_error("colormgr said no " + key + " in: " + text);
  }
  return fields.front();
}

}  // namespace

std::array<double, 3> NightLightFactors(unsigned kelvin) {
  CdColorRGB rgb{};
  // A return of 0 means libcolord has no colour for this temperature, and `rgb` must not be used
  // then.
  if (cd_color_get_blackbody_rgb_full(kelvin, &rgb, CD_COLOR_BLACKBODY_FLAG_USE_PLANCKIAN) == 0) {
    throw std::runtime_error("libcolord has no blackbody colour for " + std::to_string(kelvin));
  }
  return {rgb.R, rgb.G, rgb.B};
}

// The words lie as three blocks of 256, so w / 256 picks the red, green or blue factor. The final
// cast truncates: a word of 65535 with a factor of 0.5 gives 32767.5 and so 32767. WaitForCrtc
// compares for exact equality, so the step through float and the truncation must both stay;
// rounding would make some words differ by one.
xtest::ServerWords MutterWords(const GammaRamp& calibration, const std::array<double, 3>& factors) {
  xtest::ServerWords words{};
  for (std::size_t w = 0; w < words.size(); ++w) {
    // The ramp stores signed words; the cast restores the unsigned value, so -1 counts as 65535.
    const auto word = static_cast<std::uint16_t>(calibration.words[w]);
    const auto through = static_cast<float>(word / 65535.0);
    words[w] = static_cast<std::uint16_t>(static_cast<double>(through) * factors[w / 256] *
                                          static_cast<double>(0xFFFF));
  }
  return words;
}

std::vector<std::uint8_t> TestProfile(const std::vector<std::uint16_t>& table, std::size_t entries,
                                      const std::string& copyright) {
  // The header written below takes its entry count from `entries`, so a table of another length
  // would not match its own header.
  if (table.size() != 3 * entries) {
    throw std::logic_error("a calibration table has three channels of `entries` words");
  }
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  cmsMLU* text = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(text, "en", "US", copyright.c_str());
  cmsWriteTag(profile, cmsSigCopyrightTag, text);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
  // cmsWriteTag stores a copy of its own, so the text can be freed before the profile is saved.
  cmsMLUfree(text);
  // vcgt as Apple documents it: type, reserved, 0 for a table, channels, entries, entry size.
  std::vector<std::uint8_t> vcgt{'v', 'c', 'g', 't', 0, 0, 0, 0};
  PutBigEndian32(vcgt, 0);
  PutBigEndian16(vcgt, 3);
  PutBigEndian16(vcgt, static_cast<std::uint32_t>(entries));
  PutBigEndian16(vcgt, 2);
  for (const std::uint16_t word : table) {
    PutBigEndian16(vcgt, word);
  }
  if (entries > 0) {
    cmsWriteRawTag(profile, cmsSigVcgtTag, vcgt.data(), static_cast<cmsUInt32Number>(vcgt.size()));
  }
  cmsUInt32Number size = 0;
  // With no buffer the call only reports the size needed; the second call writes the bytes.
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

// Reads the tag's raw bytes, so the words come back exactly as stored, without Little CMS turning
// them into curves. Gives nullopt when the file does not open, has no vcgt tag or holds a table of
// any other shape than 3 channels of 256 two-byte entries.
std::optional<GammaRamp> RawCalibration(const std::string& path) {
  cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
  if (profile == nullptr) {
    return std::nullopt;
  }
  constexpr std::size_t kHeader = 18;
  // A matching tag has 18 + 1536 = 1554 bytes. The spare byte exposes a longer one: the read is
  // cut to the buffer and reports 1555, which fails the size check, where a buffer of 1554 would
  // let it pass.
  std::vector<std::uint8_t> raw(kHeader + 768 * 2 + 1);
  const cmsUInt32Number size =
      cmsReadRawTag(profile, cmsSigVcgtTag, raw.data(), static_cast<cmsUInt32Number>(raw.size()));
  cmsCloseProfile(profile);
  const auto at16 = [&raw](std::size_t i) {
    return static_cast<std::uint16_t>(raw[i] << 8U | raw[i + 1]);
  };
  // 'vcgt', reserved, 0 (a table), 3 channels, 256 entries, 2 bytes each.
  if (size != kHeader + 768 * 2 || raw[0] != 'v' || raw[3] != 't' || at16(8) != 0 ||
      at16(10) != 0 || at16(12) != 3 || at16(14) != 256 || at16(16) != 2) {
    return std::nullopt;
  }
  GammaRamp ramp;
  for (std::size_t w = 0; w < ramp.words.size(); ++w) {
    // Keeps the bits and changes only the sign: 0xFFFF is stored as -1, which MutterWords turns
    // back into 65535.
    ramp.words[w] = static_cast<std::int16_t>(at16(kHeader + 2 * w));
  }
  return ramp;
}

// Returns an empty string both for a file that does not open and for a profile without the tag.
// Texts longer than 255 characters are cut to the buffer.
std::string ProfileCopyright(const std::string& path) {
  cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
  if (profile == nullptr) {
    return {};
  }
  std::string copyright;
  // The text belongs to the open profile, so it is copied out before cmsCloseProfile.
  if (const auto* text = static_cast<const cmsMLU*>(cmsReadTag(profile, cmsSigCopyrightTag))) {
    char buffer[256] = {};
    cmsMLUgetASCII(text, "en", "US", buffer, sizeof(buffer));
    copyright = buffer;
  }
  cmsCloseProfile(profile);
  return copyright;
}

std::map<std::wstring, std::wstring> ProfileDictionary(const std::string& path) {
  std::map<std::wstring, std::wstring> entries;
  cmsHPROFILE profile = cmsOpenProfileFromFile(path.c_str(), "r");
  if (profile == nullptr) {
    return entries;
  }
  // The dictionary and its entries also belong to the profile, so the map takes copies before it
  // closes. An entry without a value becomes an empty string.
  if (const auto dictionary = static_cast<cmsHANDLE>(cmsReadTag(profile, cmsSigMetaTag))) {
    for (const cmsDICTentry* entry = cmsDictGetEntryList(dictionary); entry != nullptr;
         entry = cmsDictNextEntry(entry)) {
      entries[entry->Name] = entry->Value != nullptr ? entry->Value : L"";
    }
  }
  cmsCloseProfile(profile);
  return entries;
}

std::string Colormgr(const std::vector<std::string>& arguments) {
  const drive::Finished run = RunColormgr(arguments);
  if (run.status != 0) {
    std::string command = "colormgr";
    for (const std::string& argument : arguments) {
      command += " " + argument;
    }
    throw std::runtime_error(command + " failed: " + run.out + run.err);
  }
  return run.out;
}

// Collects the value of each line that begins with `key`, with the spaces around it removed:
// "Filename:   /a/b.icc " gives "/a/b.icc". Lines with leading spaces do not match. A key without
// a value still adds an empty string, which keeps lists taken from the same text aligned by index.
std::vector<std::string> Fields(const std::string& text, const std::string& key) {
  std::vector<std::string> values;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(key)) {
      const std::size_t start = line.find_first_not_of(' ', key.size());
      values.push_back(start == std::string::npos ? std::string() : line.substr(start));
      while (!values.back().empty() && values.back().back() == ' ') {
        values.back().pop_back();
      }
    }
  }
  return values;
}

std::string Md5sum(const std::string& path) {
  const drive::Finished run = drive::RunCaptured({"md5sum", path});
  // md5sum prints the 32 hex digits first and the file name after them, so a shorter output cannot
  // hold a sum.
  if (run.status != 0 || run.out.size() < 32) {
    throw std::runtime_error("md5sum " + path + " failed: " + run.err);
  }
  return run.out.substr(0, 32);
}

// Returns the last reading whether or not it matched, so the caller must compare it with `words`;
// a mismatch then shows the actual values. The server is read at least once, even with a limit of
// zero.
xtest::ServerWords WaitForCrtc(const xtest::ServerGamma& server, unsigned long crtc,
                               const xtest::ServerWords& words, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  xtest::ServerWords now = server.Read(crtc);
  while (now != words && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
    now = server.Read(crtc);
  }
  return now;
}

// Refuses to run outside the prepared desktop, because the resets delete each profile and file in
// the icc folder under XDG_DATA_HOME.
GnomeSession::GnomeSession() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* desktop = std::getenv("WITH_COLOUR_DESKTOP");
  if (data == nullptr || desktop == nullptr ||
      (std::string_view(desktop) != "gnome" && std::string_view(desktop) != "gnome-wayland")) {
    throw std::runtime_error(
        "no GNOME session: run the tests under "
        "tools/with-colour-desktop.sh --desktop gnome or gnome-wayland");
  }
  iccFolder_ = std::string(data) + "/icc";
}

// Removes the profiles from colord first and the files after that, including files colord never
// registered. Paths and file names are paired by index, which relies on colormgr printing both for
// each profile. The folder must exist, or the directory iterator throws.
void DeleteProfilesIn(const std::string& iccFolder) {
  const std::string profiles = Colormgr({"get-profiles"});
  const std::vector<std::string> paths = Fields(profiles, "Object Path:");
  const std::vector<std::string> files = Fields(profiles, "Filename:");
  for (std::size_t i = 0; i < paths.size() && i < files.size(); ++i) {
    // The added slash keeps a sibling folder out: "/x/icc" alone would also match "/x/icc2/a.icc".
    if (files[i].starts_with(iccFolder + "/")) {
      static_cast<void>(Colormgr({"delete-profile", paths[i]}));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(iccFolder)) {
    std::filesystem::remove(entry.path());
  }
}

// The profiles go first, with the pause at the end of ResetProfiles, so that a late write by
// Mutter does not replace the identity ramp set here.
void GnomeSession::Reset(const xtest::ServerGamma& server) {
  ResetProfiles();
  server.ResetToIdentity();
}

void GnomeSession::ResetProfiles() {
  SetTemperature(6500);
  DeleteProfilesIn(iccFolder_);
  // Mutter answers what came before at once; without a default profile it writes no more.
  std::this_thread::sleep_for(200ms);
}

bool GnomeSession::OnWayland() {
  const char* desktop = std::getenv("WITH_COLOUR_DESKTOP");
  return desktop != nullptr && std::string_view(desktop) == "gnome-wayland";
}

// Throws for a connector that colord does not know, so callers never go on with an empty path.
std::string GnomeSession::DevicePath(const std::string& connector) const {
  return FirstField(Colormgr({"find-device-by-property", "XRANDR_name", connector}),
                    "Object Path:");
}

// Installs a profile the way a desktop session picks one up: the file appears in the icc folder,
// Mutter registers it with colord, and only then can it be given to the device. Returns once the
// default is set, not once the ramp is on the display; WaitForCrtc is there for that.
void GnomeSession::InstallDefault(const std::string& connector,
                                  const std::vector<std::uint8_t>& bytes, const std::string& name) {
  const std::string path = iccFolder_ + "/" + name;
  const std::string hidden = iccFolder_ + "/." + name + ".part";
  {
    // The inner block closes the stream, so the bytes are flushed before the rename. Writing under
    // a hidden name and renaming within the same folder means the final name never shows a
    // half-written file.
    std::ofstream file(hidden, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::rename(hidden, path);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  drive::Finished found = RunColormgr({"find-profile-by-filename", path});
  // Not finding the profile is expected until Mutter has seen the file, hence RunColormgr, which
  // does not throw on a failed status.
  while (found.status != 0 || Fields(found.out, "Object Path:").empty()) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("Mutter did not register " + path);
    }
    std::this_thread::sleep_for(10ms);
    found = RunColormgr({"find-profile-by-filename", path});
  }
  const std::string profile = FirstField(found.out, "Object Path:");
  const std::string device = DevicePath(connector);
  // The profile must belong to the device before it can become its default.
  static_cast<void>(Colormgr({"device-add-profile", device, profile}));
  static_cast<void>(Colormgr({"device-make-profile-default", device, profile}));
}

// An empty string covers a device without a default, a failed query and a default profile with no
// file; an unknown connector still throws in DevicePath.
std::string GnomeSession::DefaultProfileFile(const std::string& connector) const {
  const drive::Finished run = RunColormgr({"device-get-default-profile", DevicePath(connector)});
  if (run.status != 0 || run.out.find("no assigned profile") != std::string::npos) {
    return {};
  }
  const std::vector<std::string> files = Fields(run.out, "Filename:");
  return files.empty() ? std::string() : files.front();
}

std::vector<std::string> GnomeSession::ProfileFiles() const {
  return Fields(Colormgr({"get-profiles"}), "Filename:");
}

// The device's listing names its profiles only by path or id, so those are collected first and
// then looked up in the full profile list to find their files. Files come in the order of that
// list, not the device's order.
std::vector<std::string> GnomeSession::DeviceProfileFiles(const std::string& connector) const {
  const std::string device = Colormgr({"find-device-by-property", "XRANDR_name", connector});
  std::vector<std::string> onDevice;
  std::istringstream lines(device);
  for (std::string line; std::getline(lines, line);) {
    // colormgr names each of the device's profiles on a "Profile" line, by path or by id.
    if (line.starts_with("Profile") && !line.starts_with("Profile ID") &&
        line.find(':') != std::string::npos) {
      // Takes what follows the first colon, whatever stands between "Profile" and it, and trims
      // spaces as Fields does.
      const std::size_t start = line.find_first_not_of(' ', line.find(':') + 1);
      onDevice.push_back(start == std::string::npos ? std::string() : line.substr(start));
      while (!onDevice.back().empty() && onDevice.back().back() == ' ') {
        onDevice.back().pop_back();
      }
    }
  }
  const std::string profiles = Colormgr({"get-profiles"});
  const std::vector<std::string> paths = Fields(profiles, "Object Path:");
  const std::vector<std::string> files = Fields(profiles, "Filename:");
  const std::vector<std::string> ids = Fields(profiles, "Profile ID:");
  std::vector<std::string> found;
  for (std::size_t i = 0; i < paths.size() && i < files.size() && i < ids.size(); ++i) {
    if (std::ranges::find(onDevice, paths[i]) != onDevice.end() ||
        std::ranges::find(onDevice, ids[i]) != onDevice.end()) {
      found.push_back(files[i]);
    }
  }
  return found;
}

std::string GnomeSession::ProfileIdOf(const std::string& file) const {
  return FirstField(Colormgr({"find-profile-by-filename", file}), "Profile ID:");
}

// --print-reply makes dbus-send wait for the answer, so a refused call shows in the exit status.
void GnomeSession::SetTemperature(unsigned kelvin) const {
  const drive::Finished run = drive::RunCaptured(
      {"dbus-send", "--session", "--print-reply", "--dest=org.gnome.SettingsDaemon.Color",
       "/org/gnome/SettingsDaemon/Color", "org.freedesktop.DBus.Properties.Set",
       "string:org.gnome.SettingsDaemon.Color", "string:Temperature",
       "variant:uint32:" + std::to_string(kelvin)});
  if (run.status != 0) {
    throw std::runtime_error("setting the night light's temperature failed: " + run.err);
  }
}

namespace {

constexpr std::string_view kProgramPrefix = "display-colour-adjuster-";

// Also accepts the prefix after a single leading dot, so a hidden ".display-colour-adjuster-x"
// counts as well.
bool IsProgramsName(std::string_view name) {
  return name.starts_with(kProgramPrefix) ||
         (name.starts_with('.') && name.substr(1).starts_with(kProgramPrefix));
}

}  // namespace

// Asks colord, so it finds registered profiles in any folder. Only the last part of the path is
// tested; a folder with the prefix in its name does not count.
std::vector<std::string> ProgramProfilesInColord() {
  std::vector<std::string> files = Fields(Colormgr({"get-profiles"}), "Filename:");
  std::erase_if(files, [](const std::string& file) {
    return !IsProgramsName(std::filesystem::path(file).filename().string());
  });
  return files;
}

// Looks at the folder itself, so files that colord has not registered are included; their order is
// unspecified.
std::vector<std::string> ProgramFilesIn(const std::string& iccFolder) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(iccFolder)) {
    if (IsProgramsName(entry.path().filename().string())) {
      files.push_back(entry.path().string());
    }
  }
  return files;
}

std::map<std::string, std::string> ColordMetadataOf(const std::string& file) {
  std::map<std::string, std::string> metadata;
  for (const std::string& entry :
       Fields(Colormgr({"find-profile-by-filename", file}), "Metadata:")) {
    // Splits at the first equals sign, so "A=b=c" gives the key A with the value "b=c"; entries
    // without one are skipped.
    const std::size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      metadata[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
  }
  return metadata;
}

// Works synchronously and releases its GLib objects before it throws. A failed connection leaves
// `profile` null, so both kinds of failure end in the same exception.
void RegisterProfile(const std::string& id, const std::string& file) {
  CdClient* client = cd_client_new();
  GError* error = nullptr;
  // A table made without destroy functions only borrows its keys and values, so `file` must stay
  // alive until the table is released.
  GHashTable* properties = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(properties, const_cast<char*>(CD_PROFILE_PROPERTY_FILENAME),
                      const_cast<char*>(file.c_str()));
  CdProfile* profile = nullptr;
  if (cd_client_connect_sync(client, nullptr, &error) != 0) {
    // With a file named, libcolord hands colord the file itself (CreateProfileWithFd).
    profile = cd_client_create_profile_sync(client, id.c_str(), CD_OBJECT_SCOPE_NORMAL, properties,
                                            nullptr, &error);
  }
  // The message is copied because g_clear_error frees it.
  const std::string why = error != nullptr ? error->message : "";
  g_clear_error(&error);
  g_hash_table_unref(properties);
  if (profile != nullptr) {
    g_object_unref(profile);
  }
  g_object_unref(client);
  if (profile == nullptr) {
    throw std::runtime_error("registering " + file + " with colord failed: " + why);
  }
}

void MakeDefault(const std::string& device, const std::string& id) {
  static_cast<void>(Colormgr({"device-add-profile", device, id}));
  static_cast<void>(Colormgr({"device-make-profile-default", device, id}));
}

}  // namespace dca::gnome
