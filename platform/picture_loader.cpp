/*
 * Checks a picture file in stages and makes a picture object that describes it. load_picture()
 * goes from the file's kind and length to its raw first bytes, then to the decoder's header report
 * and last to a full decode, and each stage must pass before the next, costlier one runs. The size
 * limits are applied again at each stage that learns a size. The decoded pixels are dropped; the
 * object keeps the path, format, type and size.
 */
#include "platform/picture_loader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "host/user_control.h"

namespace platform {

namespace {

constexpr const char* kSource = "Platform";

host::Failure file_not_found() {
  return {host::errors::kFileNotFound, "File not found", kSource};
}
host::Failure invalid_picture() {
  return {host::errors::kInvalidPicture, "Invalid picture", kSource};
}

// The decoders we accept, with the kind of picture each gives.
std::optional<PictureType> type_of_format(std::string_view format) {
  struct Known {
    std::string_view format;
    PictureType type;
  };
  static constexpr std::array<Known, 6> known{{{"bmp", PictureType::Bitmap},
                                               {"gif", PictureType::Bitmap},
                                               {"jpeg", PictureType::Bitmap},
                                               {"png", PictureType::Bitmap},
                                               {"ico", PictureType::Icon},
                                               {"wmf", PictureType::Metafile}}};
  for (const auto& k : known) {
    if (k.format == format) return k.type;
  }
  return std::nullopt;
}

// Starts at the highest byte and shifts down: the bytes 2C 01 give 0x01, then 0x012C, which is
// 300. The caller must have checked that the bytes are there.
uint32_t little_endian(const std::string& b, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = width; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(b[at + i]);
  return value;
}

uint32_t big_endian(const std::string& b, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(b[at + i]);
  return value;
}

// The sides are compared first, so the product is formed only for sides within max_side, and in 64
// bits.
bool fits(const PictureLimits& limits, int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= limits.max_side && height <= limits.max_side &&
         width * height <= limits.max_pixels;
}

// Some decoders trust the sizes in a file's header before they report the image size: the
// BMP decoder allocates the header size and the pixel offset it reads, the icon decoder the
// directory's offsets.
// A file whose first bytes claim more than the limits or than the file holds is refused
// before any decoder sees it. Formats not named here go to the decoders unscreened.
bool plausible_start(const std::string& file, uintmax_t file_bytes, const PictureLimits& limits) {
  std::ifstream in(file, std::ios::binary);
  // Room for an icon file's 6-byte header and 256 directory entries of 16 bytes, 4102 bytes in
  // all.
  std::string head(6 + 16 * 256, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  // Cut to what was really read, so that the size checks below also catch short files.
  head.resize(static_cast<size_t>(in.gcount()));
  const auto starts = [&](std::string_view magic) {
    return head.compare(0, magic.size(), magic) == 0;
  };

  if (starts("BM")) {
    // The last field read below is the height, at bytes 22 to 25.
    if (head.size() < 26) return false;
    const uint32_t header_size = little_endian(head, 14, 4);
    const uint64_t pixels_offset = little_endian(head, 10, 4);
    // Pixels cannot begin inside the 14-byte file header or the header after it: with a 40-byte
    // header, the offset must be at least 54. The sum is 64 bits wide, so a huge header size
    // cannot wrap round to a small one.
    if (pixels_offset < 14 + uint64_t{header_size} || pixels_offset > file_bytes) return false;
    // This oldest header form holds its width and height as 16-bit numbers; the later ones use
    // signed 32-bit numbers.
    if (header_size == 12) {
      return fits(limits, little_endian(head, 18, 2), little_endian(head, 20, 2));
    }
    constexpr std::array<uint32_t, 7> known{16, 40, 52, 56, 64, 108, 124};
    if (std::find(known.begin(), known.end(), header_size) == known.end()) return false;
    const int64_t width = static_cast<int32_t>(little_endian(head, 18, 4));
    const int64_t height = static_cast<int32_t>(little_endian(head, 22, 4));
    // A negative height marks rows stored from the top down, so -480 means 480 rows. In 64 bits
    // even the lowest 32-bit value can be negated.
    return fits(limits, width, height < 0 ? -height : height);
  }
  if (starts(std::string_view("\x89PNG\r\n\x1a\n", 8))) {
    // A PNG file begins with its IHDR chunk, which puts width and height at bytes 16 and 20, high
    // byte first.
    return head.size() >= 24 && fits(limits, big_endian(head, 16), big_endian(head, 20));
  }
  if (starts("GIF87a") || starts("GIF89a")) {
    return head.size() >= 10 && fits(limits, little_endian(head, 6, 2), little_endian(head, 8, 2));
  }
  // Icons have no signature text, only a zero word and then 1 for an icon or 2 for a cursor.
  if (head.size() >= 6 && little_endian(head, 0, 2) == 0 &&
      (little_endian(head, 2, 2) == 1 || little_endian(head, 2, 2) == 2)) {  // icon or cursor
    const uint32_t count = little_endian(head, 4, 2);
    const uint64_t directory_end = 6 + 16 * uint64_t{count};
    // The whole directory must lie in the bytes read, since the loop below indexes them unchecked.
    // Two entries end at byte 38.
    if (count == 0 || count > 256 || head.size() < directory_end) return false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = little_endian(head, 6 + 16 * i + 8, 4);
      const uint64_t offset = little_endian(head, 6 + 16 * i + 12, 4);
      // Image data must begin after the directory and end within the file; 64-bit sums keep a
      // large offset plus size from wrapping.
      if (offset < directory_end || offset + size > file_bytes) return false;
    }
  }
  return true;
}

// The decoder's name and the image size, read from the file's header only.
struct Header {
  std::string format;
  int width = 0;
  int height = 0;
};

std::optional<Header> read_header(const std::string& path) {
  Header header;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &header.width, &header.height);
  if (!format) return std::nullopt;  // owned by gdk-pixbuf
  gchar* name = gdk_pixbuf_format_get_name(format);
  if (!name) return std::nullopt;
  // gdk_pixbuf_format_get_name() returns a new string, which is copied here and then freed.
  header.format = name;
  g_free(name);
  return header;
}

// Decodes the whole image; returns its size, or nothing when it does not decode.
std::optional<std::pair<int, int>> decoded_size(const std::string& path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (error) g_error_free(error);
  if (!pixbuf) return std::nullopt;
  std::pair<int, int> size{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
  g_object_unref(pixbuf);
  return size;
}

// The first handle is 0x2E000001. Atomic counting wraps round on overflow, and the loop skips 0,
// so no picture gets a zero handle.
int32_t next_handle() {
  static std::atomic<int32_t> last{0x2E000000};
  int32_t handle;
  do {
    handle = ++last;
  } while (handle == 0);
  return handle;
}

}  // namespace

// There are 2540 units to the inch and 96 pixels are taken per inch: 96 pixels give 2540, 100 give
// 2645.83 and so 2646.
int32_t himetric_of_pixels(int pixels) {
  return static_cast<int32_t>(std::lround(static_cast<double>(pixels) * 2540.0 / 96.0));
}

PictureObject::PictureObject(PictureInfo info, framework::Instruments& instruments)
    : framework::MemberTableObject("Picture", "Picture", instruments),
      info_(std::move(info)),
      handle_(next_handle()) {
  // Each getter holds its own copy of a value worked out here, so the members stay fixed for the
  // object's life.
  auto constant = [](host::Variant value) { return [value] { return value; }; };
  add_read_only_property("Handle", host::member::kPictureHandle, constant(handle_));
  add_read_only_property("Type", host::member::kPictureType,
                         constant(static_cast<int16_t>(info_.type)));
  add_read_only_property("Width", host::member::kPictureWidth, constant(himetric_width()));
  add_read_only_property("Height", host::member::kPictureHeight, constant(himetric_height()));
}

int32_t PictureObject::himetric_width() const {
  return himetric_of_pixels(info_.pixel_width);
}
int32_t PictureObject::himetric_height() const {
  return himetric_of_pixels(info_.pixel_height);
}

host::Result<std::shared_ptr<PictureObject>> load_picture(std::string_view path,
                                                          framework::Instruments& instruments,
                                                          const PictureLimits& limits) {
  const std::string file(path);
  std::error_code ec;
  // The error_code form reports trouble without throwing; a path whose status cannot be read
  // counts as not found, while a directory is an invalid picture.
  const auto status = std::filesystem::status(file, ec);
  if (file.empty() || !std::filesystem::exists(status)) return file_not_found();
  if (!std::filesystem::is_regular_file(status)) return invalid_picture();
  const uintmax_t bytes = std::filesystem::file_size(file, ec);
  // Bounds the file's length before anything reads its content; an empty file is refused too.
  if (ec || bytes == 0 || bytes > limits.max_file_bytes) return invalid_picture();

  // The header first: nothing is decoded until the format and the size are known good.
  if (!plausible_start(file, bytes, limits)) return invalid_picture();
  const auto header = read_header(file);
  if (!header) return invalid_picture();
  const auto type = type_of_format(header->format);
  if (!type || !fits(limits, header->width, header->height)) return invalid_picture();
  // The decoded image is what counts; an icon file, for one, holds several sizes.
  const auto size = decoded_size(file);
  if (!size || !fits(limits, size->first, size->second)) return invalid_picture();

  // Width and height come from the decoded image, the format name from the header.
  return std::make_shared<PictureObject>(
      PictureInfo{file, header->format, *type, size->first, size->second}, instruments);
}

}  // namespace platform
