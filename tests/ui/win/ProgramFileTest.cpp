// The built program file: its resources compared with the image sources, its version and
// manifest, and the program itself started, shown and closed under Wine.
//
//   dca_program_file_tests PROGRAM.exe IMAGES_DIRECTORY [gtest options]
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/Layout.hpp"
#include "app/Version.hpp"
#include "platform/win/WideText.hpp"
#include "platform/win/WinHandles.hpp"
#include "tests/platform/win/WinTestSupport.hpp"
#include "tests/ui/win/XpmImage.hpp"
#include "ui/win/Resources.h"

namespace dca::wintest {
namespace {

namespace fs = std::filesystem;

// Both paths are filled in by main before the tests run; the fixtures and helpers only read them.
fs::path programPath;
fs::path imagesDirectory;

// A 32-bit top-down copy of what GDI draws.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB

  [[nodiscard]] std::uint32_t At(int x, int y) const {
    // Rows lie one after the other from the top: in an image 32 pixels wide, (3, 2) is entry 2 *
    // 32 + 3 = 67. The caller keeps x and y inside the image.
    return rgb[static_cast<std::size_t>(y * width + x)];
  }
};

// Fills an off-screen 32-bit bitmap with the background, lets `paint` draw on it and copies the
// result. The handles are declared so that they are released in reverse: the bitmap is deselected
// before it is deleted, and the device context goes last.
template <class Paint>
Pixels Render(int width, int height, std::uint32_t background, Paint paint) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so the first word in memory is the top-left
  // pixel, as Pixels::At expects.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const win::DeviceContext memory(CreateCompatibleDC(nullptr));
  const HDC dc = memory.get();
  const win::BitmapHandle target(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  const win::ScopedSelect select(dc, target.get());
  // The background is 0xRRGGBB but a COLORREF keeps red in its lowest byte, so the channels are
  // taken apart and put together again: 0x112233 becomes 0x332211.
  const win::BrushHandle brush(CreateSolidBrush(
      RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)));
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, brush.get());
  paint(dc);
  // GDI may still hold drawing calls in its batch; they must be carried out before the bitmap's
  // memory is read directly.
  GdiFlush();
  Pixels pixels{width, height, {}};
  const auto* words = static_cast<const std::uint32_t*>(bits);
  for (int i = 0; i < width * height; ++i) {
    // The words belong to the bitmap and vanish with it, so they are copied. The top byte carries
    // no colour and is masked off, or equal colours could compare as different.
    pixels.rgb.push_back(words[i] & 0xFFFFFF);
  }
  return pixels;
}

// Every pixel shows the source's colour, or the background where the source is transparent;
// `scale` enlarges the source.
void ExpectDrawnLike(const XpmImage& source, int scale, const Pixels& drawn,
                     std::uint32_t background) {
  // A failed assertion only leaves this helper, not the calling test, but it keeps the loops below
  // from reading outside the source.
  ASSERT_EQ(drawn.width, source.width * scale);
  ASSERT_EQ(drawn.height, source.height * scale);
  int wrong = 0;
  for (int y = 0; y < drawn.height; ++y) {
    for (int x = 0; x < drawn.width; ++x) {
      // Integer division maps each block of scale by scale pixels to one source pixel: at scale 2,
      // the drawn pixel (5, 3) is compared with (2, 1).
      const std::uint32_t expected = source.At(x / scale, y / scale).value_or(background);
      // The counter rises only on a mismatch, and only the first five are described. The total is
      // checked at the end, so a wholly wrong picture does not flood the log.
      if (drawn.At(x, y) != expected && ++wrong <= 5) {
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << drawn.At(x, y)
                      << ", the source has " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// An unreadable file is recorded as a failure and the caller goes on with a default image, since a
// function that returns a value cannot use ASSERT.
XpmImage Source(const wchar_t* name) {
  const std::optional<XpmImage> image = ReadXpm(imagesDirectory / name);
  EXPECT_TRUE(image.has_value()) << "cannot read " << (imagesDirectory / name).string();
  return image.value_or(XpmImage{});
}

class ProgramFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Opened as data, the program is not run and its imports are not resolved; only its resources
    // can be reached. `library_` owns the module and `module_` is a plain copy of the handle,
    // valid as long as the fixture lives.
    library_.reset(LoadLibraryExW(programPath.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    module_ = library_.get();
    ASSERT_NE(module_, nullptr) << "cannot load " << programPath.string();
  }

  LibraryHandle library_;
  HMODULE module_ = nullptr;
};

// Returning FALSE ends the enumeration after the first name. For a resource with a numeric id, the
// name pointer is the number itself, so it is stored as an integer and never followed.
BOOL CALLBACK KeepFirstName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR first) {
  *reinterpret_cast<std::optional<ULONG_PTR>*>(first) = reinterpret_cast<ULONG_PTR>(name);
  return FALSE;
}

TEST_F(ProgramFileTest, TheFirstIconIsTheWindowIconAndMatchesItsSource) {
  std::optional<ULONG_PTR> first;
  // The result is not checked, because the call also reports FALSE when the callback stops it; the
  // filled optional tells whether a name was found. Windows Explorer shows the first icon group as
  // the program's icon, so the order matters.
  EnumResourceNamesW(module_, RT_GROUP_ICON, &KeepFirstName, reinterpret_cast<LONG_PTR>(&first));
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, static_cast<ULONG_PTR>(DCA_IDI_WINDOW_ICON));

  const IconHandle loaded(static_cast<HICON>(
      LoadImageW(module_, MAKEINTRESOURCEW(DCA_IDI_WINDOW_ICON), IMAGE_ICON, 32, 32, 0)));
  const HICON icon = loaded.get();
  ASSERT_NE(icon, nullptr);
  const XpmImage source = Source(L"window_icon.xpm");
  // One background would not be enough: a transparent pixel wrongly drawn in solid black looks
  // right on black and shows only on white.
  for (std::uint32_t background : {0x000000u, 0xFFFFFFu}) {
    ExpectDrawnLike(
        source, 1,
        Render(32, 32, background,
               [&](HDC dc) { DrawIconEx(dc, 0, 0, icon, 32, 32, 0, nullptr, DI_NORMAL); }),
        background);
  }
}

TEST_F(ProgramFileTest, TheLinkPointerIsItsSourceDoubledWithTheHotSpotInTheMiddle) {
  // Width and height 0 without LR_DEFAULTSIZE load the cursor in the size stored in the file, so
  // the width check below tests the resource and not a scaled copy.
  const IconHandle loaded(static_cast<HCURSOR>(
      LoadImageW(module_, MAKEINTRESOURCEW(DCA_IDC_LINK_POINTER), IMAGE_CURSOR, 0, 0, 0)));
  const HCURSOR cursor = loaded.get();
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_NE(GetIconInfo(cursor, &info), FALSE);
  // GetIconInfo creates new bitmaps that the caller must delete, which these handles do.
  const win::BitmapHandle maskBits(info.hbmMask);
  const win::BitmapHandle colourBits(info.hbmColor);
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 16u);
  EXPECT_EQ(info.yHotspot, 16u);
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof(mask), &mask);
  EXPECT_EQ(mask.bmWidth, 32);

  const XpmImage source = Source(L"link_cursor.xpm");
  EXPECT_EQ(source.width, 16);
  for (std::uint32_t background : {0x000000u, 0xFFFFFFu}) {
    ExpectDrawnLike(
        source, 2,
        Render(32, 32, background,
               [&](HDC dc) { DrawIconEx(dc, 0, 0, cursor, 32, 32, 0, nullptr, DI_NORMAL); }),
        background);
  }
}

TEST_F(ProgramFileTest, TheHeaderPictureAndItsMaskMatchTheSource) {
  const win::BitmapHandle colour(static_cast<HBITMAP>(LoadImageW(
      module_, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
  const win::BitmapHandle mask(static_cast<HBITMAP>(LoadImageW(
      module_, MAKEINTRESOURCEW(DCA_IDB_HEADER_PICTURE_MASK), IMAGE_BITMAP, 0, 0, LR_MONOCHROME)));
  ASSERT_NE(colour, nullptr);
  ASSERT_NE(mask, nullptr);
  const XpmImage source = Source(L"header_picture.xpm");
  const auto draw = [&](HBITMAP bitmap) {
    // The grey start colour is neither of the mask's two colours, so a blit that draws nothing
    // fails the mask comparison.
    return Render(source.width, source.height, 0x808080, [&](HDC dc) {
      const win::DeviceContext from(CreateCompatibleDC(dc));
      const win::ScopedSelect select(from.get(), bitmap);
      // When a monochrome bitmap is copied to a colour surface, its 0 bits take the target's text
      // colour and its 1 bits the background colour. Black and white set here make the mask
      // readable as pixels.
      SetTextColor(dc, RGB(0, 0, 0));
      SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
      BitBlt(dc, 0, 0, source.width, source.height, from.get(), 0, 0, SRCCOPY);
    });
  };
  const Pixels colours = draw(colour.get());
  const Pixels masks = draw(mask.get());
  // Transparent: mask white, colour black (the AND-then-OR drawing keeps the background there).
  XpmImage masked = source;
  // Opaque pixels become black and transparent ones stay empty, so the comparison fills those with
  // the white background passed below.
  for (std::optional<std::uint32_t>& pixel : masked.pixels) {
    pixel = pixel ? std::optional<std::uint32_t>(0x000000) : std::nullopt;
  }
  ExpectDrawnLike(masked, 1, masks, 0xFFFFFF);
  ExpectDrawnLike(source, 1, colours, 0x000000);
}

// The bytes of one resource of the module, or empty.
std::string ResourceBytes(HMODULE module, LPCWSTR type, LPCWSTR name) {
  // FindResourceW takes the name before the type, the other way round from this function. A
  // failure at any step leads to the empty string, and the bytes are copied because the resource
  // memory belongs to the module.
  const HRSRC found = FindResourceW(module, name, type);
  const HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
  const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
  if (data == nullptr) {
    return {};
  }
  return std::string(static_cast<const char*>(data), SizeofResource(module, found));
}

struct DepthCase {
  const char* name;
  LPCWSTR groupType;  // the icon or cursor group naming the image; nullptr for a bitmap
  LPCWSTR type;
  int id;
  std::size_t headerAt;  // a cursor image starts with its hot spot
  WORD bitsPerPixel;
};

const DepthCase kDepthCases[] = {
    {"WindowIcon", RT_GROUP_ICON, RT_ICON, DCA_IDI_WINDOW_ICON, 0, 4},
    {"HeaderPicture", nullptr, RT_BITMAP, DCA_IDB_HEADER_PICTURE, 0, 8},
    {"HeaderPictureMask", nullptr, RT_BITMAP, DCA_IDB_HEADER_PICTURE_MASK, 0, 1},
    {"LinkPointer", RT_GROUP_CURSOR, RT_CURSOR, DCA_IDC_LINK_POINTER, 4, 4},
};

class ResourceDepthTest : public ProgramFileTest,
                          public ::testing::WithParamInterface<DepthCase> {};

TEST_P(ResourceDepthTest, IsTheImagesColourDepth) {
  const DepthCase& depth = GetParam();
  // A bitmap is found directly by its own id. Icons and cursors are named by their group, and the
  // image inside has a separate id that must be read from the group first.
  int imageId = depth.id;
  if (depth.groupType != nullptr) {
    // The group's header (reserved, type, count) and its one 14-byte entry, the image's id last.
    const std::string group = ResourceBytes(module_, depth.groupType, MAKEINTRESOURCEW(depth.id));
    ASSERT_EQ(group.size(), 6u + 14u);
    WORD count = 0;
    WORD id = 0;
    // Copied with memcpy because the bytes of a string need not be aligned for a WORD. The count
    // is the third WORD, at offset 4; the image id fills the last two of the 20 bytes, at 6 + 12 =
    // 18.
    std::memcpy(&count, group.data() + 4, sizeof(count));
    std::memcpy(&id, group.data() + 6 + 12, sizeof(id));
    ASSERT_EQ(count, 1u);
    imageId = id;
  }
  const std::string image = ResourceBytes(module_, depth.type, MAKEINTRESOURCEW(imageId));
  BITMAPINFOHEADER header{};
  ASSERT_GE(image.size(), depth.headerAt + sizeof(header));
  std::memcpy(&header, image.data() + depth.headerAt, sizeof(header));
  ASSERT_EQ(header.biSize, sizeof(header));
  EXPECT_EQ(header.biBitCount, depth.bitsPerPixel);
  EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
  // A count of 0 means the full palette for the depth, hence an upper limit and not equality: 4
  // bits allow at most 1 << 4 = 16 colours.
  EXPECT_LE(header.biClrUsed, 1u << depth.bitsPerPixel);
}

// The case's name becomes the end of the test's name, so each must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Images, ResourceDepthTest, ::testing::ValuesIn(kDepthCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(ProgramFileTest, TheVersionResourceNamesTheProductByTheWindowTitle) {
  const std::optional<std::vector<char>> info = ReadVersionInfo(programPath);
  ASSERT_TRUE(info.has_value()) << "the program has no version resource";
  const std::vector<char>& block = *info;
  EXPECT_EQ(VersionString(block, L"ProductName"), win::Utf8ToWide(layout::kWindow.title));
  EXPECT_EQ(VersionString(block, L"FileDescription"), win::Utf8ToWide(layout::kWindow.title));
  EXPECT_EQ(VersionString(block, L"OriginalFilename"), L"display-colour-adjuster.exe");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The query for the root returns a pointer into `block` and not a copy, so the block must stay
  // alive and unchanged while `fixed` is used.
  ASSERT_NE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), FALSE);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  // Each DWORD holds two parts of the version: 1.2.3 is stored as 0x00010002 and 0x00030000. The
  // text must name the same three parts; the fourth, in the low word, is not compared.
  EXPECT_EQ(VersionString(block, L"FileVersion"),
            std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                std::to_wstring(HIWORD(fixed->dwFileVersionLS)));
  // The same version as the one the program's own code is built with.
  EXPECT_EQ(VersionString(block, L"FileVersion"), win::Utf8ToWide(kVersion));
  EXPECT_EQ(VersionString(block, L"ProductVersion"), win::Utf8ToWide(kVersion));
  EXPECT_EQ(HIWORD(fixed->dwProductVersionMS), kVersionMajor);
  EXPECT_EQ(LOWORD(fixed->dwProductVersionMS), kVersionMinor);
  EXPECT_EQ(HIWORD(fixed->dwProductVersionLS), kVersionPatch);
}

TEST_F(ProgramFileTest, TheManifestAsksForCommonControls6AndPerMonitorDpiAwareness) {
  const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr);
  const auto* data = static_cast<const char*>(LockResource(LoadResource(module_, found)));
  // Resource data has no terminating null, so the length must come from SizeofResource.
  const std::string manifest(data, SizeofResource(module_, found));
  EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""),
            std::string::npos)
      << manifest;
  // Windows versions that know the newer awareness setting read PerMonitorV2, older ones fall back
  // on true/pm. These are plain text searches, so a change in the manifest's spacing or attribute
  // order can fail them too.
  EXPECT_NE(manifest.find(">PerMonitorV2"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(">true/pm<"), std::string::npos) << manifest;
}

BOOL CALLBACK FindProgramWindow(HWND window, LPARAM found) {
  std::array<wchar_t, 64> name{};
  GetClassNameW(window, name.data(), static_cast<int>(name.size()));
  // The window exists before it is shown, so it counts only once visible. FALSE then ends the
  // enumeration with the handle stored; TRUE moves on to the next window.
  if (std::wstring(name.data()) == L"DcaFrmMon" && IsWindowVisible(window) != FALSE) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

TEST(Program, StartsWithoutWritingARampAndEndsWhenItsWindowIsClosed) {
  const GammaRamp start = CurveRamp(1.05, 0.99, 0.97, 0.95);
  ASSERT_TRUE(WriteDisplayRamp(start));
  // The ramp is read back and this reading is the reference, so the later comparisons do not
  // depend on the display returning exactly what was written.
  const std::optional<GammaRamp> before = ReadDisplayRamp();
  ASSERT_TRUE(before.has_value());

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it needs a modifiable buffer. The quotes
  // keep a path with spaces together as one argument.
  std::wstring commandLine = L"\"" + programPath.wstring() + L"\"";
  ASSERT_NE(CreateProcessW(programPath.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                           nullptr, nullptr, &startup, &process),
            FALSE);
  const KernelHandle thread(process.hThread);
  const KernelHandle running(process.hProcess);
  WaitForInputIdle(running.get(), 20000);
  HWND window = nullptr;
  // Looks up to 200 times with pauses of 50 ms, about 10 seconds in all. The loop decides whether
  // the window came, so the result of the idle wait above is not needed.
  for (int i = 0; i < 200 && window == nullptr; ++i) {
    EnumWindows(&FindProgramWindow, reinterpret_cast<LPARAM>(&window));
    if (window == nullptr) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ASSERT_NE(window, nullptr) << "the program showed no window";
  EXPECT_EQ(win::WideToUtf8(WindowText(window)), layout::kWindow.title);
  EXPECT_EQ(ReadDisplayRamp(), before) << "startup must not write a ramp";

  // Posted, not sent, so the test does not block inside the other process's handling; the wait
  // below has its own limit.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(WaitForSingleObject(running.get(), 20000), WAIT_OBJECT_0)
      << "closing the window must end the program";
  // Starts at 1 so that a failed query cannot look like a clean exit. The code is final only after
  // the process has ended, which the wait above ensures.
  DWORD exitCode = 1;
  GetExitCodeProcess(running.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(ReadDisplayRamp(), before) << "ending must not write a ramp back";
}

}  // namespace
}  // namespace dca::wintest

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own options out of argv, so exactly the program name and
  // the two paths must be left.
  if (argc != 3) {
    fprintf(stderr, "usage: %s PROGRAM.exe IMAGES_DIRECTORY [gtest options]\n", argv[0]);
    return 2;
  }
  dca::wintest::programPath = dca::wintest::PathFromCommandLine(argv[1]);
  dca::wintest::imagesDirectory = dca::wintest::PathFromCommandLine(argv[2]);
  return RUN_ALL_TESTS();
}
