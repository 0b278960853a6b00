/*
 * Puts small picture files into a temporary directory and checks what load_picture makes of each.
 * Good files come from gdk-pixbuf's saver or from bytes spelled out here; bad ones are good files
 * cut short or patched, plain junk, or a PNG header with no image behind it. A load ends in a
 * picture object or in a numbered failure: 53 when nothing is at the path, 481 when something is
 * there but is not accepted.
 */
#include "platform/picture_loader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/user_control.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::load_picture;
using platform::PictureLimits;
using platform::PictureType;

// A 1 x 1 GIF89a: a two-colour table and one pixel.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00"
    "\x00\x00\x00\xff\xff\xff"
    "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00"
    "\x02\x02\x44\x01\x00\x3b",
    35);

// The CRC-32 that PNG chunks carry, one bit at a time: it starts from all ones and is complemented
// at the end.
uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // The mask 0u - (crc & 1u) is 0xFFFFFFFF when the low bit is 1 and 0 otherwise, so the
    // polynomial is applied only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Four bytes, highest first, as PNG stores its numbers: 13 becomes 00 00 00 0D.
std::string big_endian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG signature and a well-formed header chunk claiming `width` x `height`, and nothing
// after it: what a hostile file needs to make a decoder allocate.
std::string png_header_only(uint32_t width, uint32_t height) {
  // Four bytes of type and 13 of data (4 + 4 + 5), which is the length written in front. The
  // explicit 5 keeps the zero bytes, at which a plain literal would end.
  std::string chunk =
      "IHDR" + big_endian(width) + big_endian(height) + std::string("\x08\x02\0\0\0", 5);
  // The CRC covers type and data but not the length. It is correct, so the header cannot be turned
  // away for its checksum.
  return std::string("\x89PNG\r\n\x1a\n", 8) + big_endian(13) + chunk + big_endian(crc32_of(chunk));
}

class PictureLoaderTest : public ::testing::Test {
 protected:
  // Writes a `width` x `height` image in `format` with gdk-pixbuf's own saver.
  fs::path save(const std::string& name, const char* format, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x336699FF);
    fs::path file = directory_ / name;
    GError* error = nullptr;
    // The last nullptr ends the variable list of save options.
    gboolean saved = gdk_pixbuf_save(pixbuf, file.c_str(), format, &error, nullptr);
    if (error) {
      // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value.
      // It also lets the pixbuf be released below.
      ADD_FAILURE() << "cannot save " << format << ": " << error->message;
      g_error_free(error);
    }
    g_object_unref(pixbuf);
    EXPECT_TRUE(saved);
    return file;
  }

  // Every refusal must give the same number and text, whatever its cause. A failed ASSERT leaves
  // only this helper, so the caller goes on to its next case.
  void expect_invalid(const fs::path& file, const PictureLimits& limits = {}) {
    auto loaded = load_picture(file.string(), instruments_, limits);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().number, 481);
    EXPECT_EQ(loaded.failure().description, "Invalid picture");
  }

  platform_test::TempDirectory directory_;
  framework::Instruments instruments_;
};

TEST_F(PictureLoaderTest, reads_every_format_the_platform_reads) {
  struct Case {
    fs::path file;
    const char* format;
    PictureType type;
    int width, height;
  };
  const Case cases[] = {
      {save("a.bmp", "bmp", 20, 10), "bmp", PictureType::Bitmap, 20, 10},
      {save("a.png", "png", 96, 48), "png", PictureType::Bitmap, 96, 48},
      {save("a.jpg", "jpeg", 33, 7), "jpeg", PictureType::Bitmap, 33, 7},
      {save("a.ico", "ico", 32, 32), "ico", PictureType::Icon, 32, 32},
      {directory_.write("a.gif", kGif), "gif", PictureType::Bitmap, 1, 1},
      // The content decides, not the name.
      {save("really-a-png.bmp", "png", 5, 6), "png", PictureType::Bitmap, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    auto loaded = load_picture(c.file.string(), instruments_);
    ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
    const auto& picture = *loaded.value();
    EXPECT_EQ(picture.format(), c.format);
    EXPECT_EQ(picture.type(), c.type);
    EXPECT_EQ(picture.pixel_width(), c.width);
    EXPECT_EQ(picture.pixel_height(), c.height);
    EXPECT_EQ(picture.path(), c.file.string());
    EXPECT_EQ(picture.type_name(), "Picture");
  }
}

TEST_F(PictureLoaderTest, the_picture_answers_handle_type_and_himetric_size) {
  auto picture = load_picture(save("a.png", "png", 96, 10).string(), instruments_).value();
  host::DispatchPtr object = picture;
  auto get = [&](host::DispId id) { return host::get_property(object, id).value(); };
  EXPECT_EQ(get(host::member::kPictureHandle), host::Variant(picture->handle()));
  EXPECT_NE(picture->handle(), 0);
  EXPECT_EQ(get(host::member::kPictureType), host::Variant(int16_t{1}));
  // 96 pixels make one inch, which is 2540 hundredths of a millimetre.
  EXPECT_EQ(get(host::member::kPictureWidth), host::Variant(int32_t{2540}));
  EXPECT_EQ(get(host::member::kPictureHeight), host::Variant(int32_t{265}));  // 264.58

  for (host::DispId id : {host::member::kPictureHandle, host::member::kPictureWidth}) {
    SCOPED_TRACE(id);
    auto put = host::put_property(object, id, {host::Variant(int32_t{1})});
    ASSERT_FALSE(put.ok());
    EXPECT_EQ(put.failure().number, 383);
  }
}

TEST_F(PictureLoaderTest, himetric_sizes_round_to_the_nearest_hundredth_of_a_millimetre) {
  struct Case {
    int pixels;
    int32_t himetric;
  };
  // The size is pixels * 2540 / 96. One pixel gives 26.46 and rounds down to 26; 1280 give
  // 33866.67 and round up to 33867, where truncation would yield 33866.
  for (const Case& c : {Case{0, 0}, Case{1, 26}, Case{3, 79}, Case{96, 2540}, Case{1280, 33867},
                        Case{16384, 433493}}) {
    SCOPED_TRACE(c.pixels);
    EXPECT_EQ(platform::himetric_of_pixels(c.pixels), c.himetric);
  }
}

TEST_F(PictureLoaderTest, every_load_gives_a_picture_with_a_handle_of_its_own) {
  fs::path file = save("a.png", "png", 4, 4);
  // Both pictures stay alive through the comparison, so a handle that was freed and given out
  // again cannot confuse it.
  auto first = load_picture(file.string(), instruments_).value();
  auto second = load_picture(file.string(), instruments_).value();
  EXPECT_NE(first, second);
  EXPECT_NE(first->handle(), second->handle());
}

TEST_F(PictureLoaderTest, nothing_at_the_path_is_file_not_found) {
  for (fs::path file :
       {directory_ / "missing.bmp", directory_ / "no-folder" / "a.bmp", fs::path()}) {
    SCOPED_TRACE(file.string());
    auto loaded = load_picture(file.string(), instruments_);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.failure().number, 53);
    EXPECT_EQ(loaded.failure().description, "File not found");
  }
}

TEST_F(PictureLoaderTest, a_file_that_holds_no_picture_is_an_invalid_picture) {
  fs::path png = save("whole.png", "png", 64, 64);
  const std::string bytes = platform_test::read_file(png);
  const std::string bmp = platform_test::read_file(save("whole.bmp", "bmp", 3, 2));
  const std::string ico = platform_test::read_file(save("whole.ico", "ico", 16, 16));
  // Header fields that some decoders allocate by before they look at the image.
  auto patched = [](std::string file, size_t at, uint32_t value) {
    // Overwrites four bytes, lowest first, as BMP and ICO store their fields: 20000 (0x4E20)
    // becomes 20 4E 00 00. The file is a copy, so the whole original serves several cases.
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(value >> (8 * i));
    return file;
  };
  // A folder does exist at its path, so it counts as an invalid picture and not as a missing file.
  fs::create_directory(directory_ / "folder.bmp");
  struct Case {
    const char* name;
    fs::path file;
  };
  // In a BMP, offset 10 holds the start of the pixels, 14 the header size and 18 the width. In an
  // icon, 6 bytes of header precede the first entry, whose bytes 12 to 15 say where its image
  // starts; the file's own size points just past the last byte. The GIF is cut after 13 bytes,
  // before its colour table.
  const Case cases[] = {
      {"empty", directory_.write("empty.bmp", "")},
      {"text", directory_.write("text.gif", "this is no picture\n")},
      {"garbage", directory_.write("garbage.jpg", std::string("\x00\xff\x13\x37\xde\xad", 6))},
      {"truncated png", directory_.write("cut.png", bytes.substr(0, bytes.size() / 2))},
      {"png signature only", directory_.write("sig.png", bytes.substr(0, 8))},
      {"gif without its image", directory_.write("cut.gif", kGif.substr(0, 13))},
      {"a folder", directory_ / "folder.bmp"},
      {"bmp claiming a 2 GiB header", directory_.write("h.bmp", patched(bmp, 14, 0x80000028u))},
      {"bmp with its pixels beyond its end",
       directory_.write("p.bmp", patched(bmp, 10, 0xFFFFFFCAu))},
      {"bmp 20000 pixels wide", directory_.write("w.bmp", patched(bmp, 18, 20000))},
      {"icon whose image lies beyond its end",
       directory_.write("i.ico", patched(ico, 6 + 12, static_cast<uint32_t>(ico.size())))},
      // A format gdk-pixbuf reads but the platform's loader does not.
      {"tiff", save("a.tiff", "tiff", 4, 4)},
      {"xpm",
       directory_.write("a.xpm",
                        "/* XPM */\nstatic char *a[] = {\"1 1 1 1\", \"a c #000000\", \"a\"};\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_invalid(c.file);
  }
}

TEST_F(PictureLoaderTest, a_header_claiming_a_huge_image_is_refused_before_decoding) {
  struct Case {
    uint32_t width, height;
  };
  // The last two sizes have pixel counts beyond 32 bits: 100000 x 100000 is already 10000000000.
  for (const Case& c : {Case{16385, 1}, Case{1, 16385}, Case{16384, 16384}, Case{100000, 100000},
                        Case{0x7FFFFFFF, 0x7FFFFFFF}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    expect_invalid(directory_.write("huge.png", png_header_only(c.width, c.height)));
  }
}

TEST_F(PictureLoaderTest, the_limits_bound_sides_pixels_and_file_size) {
  fs::path file = save("a.png", "png", 64, 32);
  const uintmax_t bytes = fs::file_size(file);
  struct Case {
    const char* name;
    PictureLimits limits;
    bool loads;
  };
  // The limits are file size, longest side and pixel count. The first row meets all three exactly
  // (64 x 32 is 2048 pixels), and each later row lowers one of them by 1, so a limit is still
  // allowed and one above it is not.
  const Case cases[] = {
      {"at every limit", {bytes, 64, 64 * 32}, true},
      {"one side too long", {bytes, 63, 64 * 32}, false},
      {"one pixel too many", {bytes, 64, 64 * 32 - 1}, false},
      {"one byte too many", {bytes - 1, 64, 64 * 32}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = load_picture(file.string(), instruments_, c.limits);
    EXPECT_EQ(loaded.ok(), c.loads);
    if (!loaded.ok()) {
      EXPECT_EQ(loaded.failure().number, 481);
    }
  }
}

TEST_F(PictureLoaderTest, a_file_above_64_mib_is_refused_unread) {
  fs::path file = save("big.png", "png", 8, 8);
  // The picture at the front stays whole, so it is the size of 67108865 bytes that has to cause
  // the refusal.
  fs::resize_file(file, 64u * 1024 * 1024 + 1);  // sparse: costs no disk
  expect_invalid(file);
}

}  // namespace
