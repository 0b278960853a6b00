#include "platform/picture_loader.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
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
host::Failure read_only() {
  return {383, "Property is read-only", "Picture"};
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

bool within(const PictureLimits& limits, int width, int height) {
  return width > 0 && height > 0 && width <= limits.max_side && height <= limits.max_side &&
         static_cast<int64_t>(width) * height <= limits.max_pixels;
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

int32_t next_handle() {
  static std::atomic<int32_t> last{0x2E000000};
  int32_t handle;
  do {
    handle = ++last;
  } while (handle == 0);
  return handle;
}

}  // namespace

int32_t himetric_of_pixels(int pixels) {
  return static_cast<int32_t>(std::lround(static_cast<double>(pixels) * 2540.0 / 96.0));
}

PictureObject::PictureObject(PictureInfo info, Instruments& instruments)
    : StandInObject("Picture", "Picture", instruments),
      info_(std::move(info)),
      handle_(next_handle()) {
  auto constant = [](host::Variant value) { return [value] { return value; }; };
  auto refuse = [](const host::Variant&) -> host::Status { return read_only(); };
  add_property("Handle", host::member::kPictureHandle, constant(handle_), refuse);
  add_property("Type", host::member::kPictureType, constant(static_cast<int16_t>(info_.type)),
               refuse);
  add_property("Width", host::member::kPictureWidth, constant(himetric_width()), refuse);
  add_property("Height", host::member::kPictureHeight, constant(himetric_height()), refuse);
}

int32_t PictureObject::himetric_width() const {
  return himetric_of_pixels(info_.pixel_width);
}
int32_t PictureObject::himetric_height() const {
  return himetric_of_pixels(info_.pixel_height);
}

host::Result<std::shared_ptr<PictureObject>> load_picture(std::string_view path,
                                                          Instruments& instruments,
                                                          const PictureLimits& limits) {
  const std::string file(path);
  std::error_code ec;
  const auto status = std::filesystem::status(file, ec);
  if (file.empty() || !std::filesystem::exists(status)) return file_not_found();
  if (!std::filesystem::is_regular_file(status)) return invalid_picture();
  const uintmax_t bytes = std::filesystem::file_size(file, ec);
  if (ec || bytes == 0 || bytes > limits.max_file_bytes) return invalid_picture();

  // The header first: nothing is decoded until the format and the size are known good.
  const auto header = read_header(file);
  if (!header) return invalid_picture();
  const auto type = type_of_format(header->format);
  if (!type || !within(limits, header->width, header->height)) return invalid_picture();
  // The decoded image is what counts; an icon file, for one, holds several sizes.
  const auto size = decoded_size(file);
  if (!size || !within(limits, size->first, size->second)) return invalid_picture();

  return std::make_shared<PictureObject>(
      PictureInfo{file, header->format, *type, size->first, size->second}, instruments);
}

}  // namespace platform
