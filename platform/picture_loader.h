#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "framework/instruments.h"
#include "host/result.h"
#include "platform/picture_object.h"

namespace platform {

// The most the loader takes on: larger files and images are refused as no picture, before
// anything is decoded.
struct PictureLimits {
  uintmax_t max_file_bytes = 64u * 1024 * 1024;
  int max_side = 16384;                     // pixels, either way
  int64_t max_pixels = 64ll * 1024 * 1024;  // width x height
};

// Takes the full path of a picture file; returns the loaded picture. Reads BMP, GIF, JPEG,
// PNG and ICO (icons and cursors) files, and WMF files where a decoder for them is
// installed; the format is found from the content, not the file name. The whole image is
// decoded once, so that a broken or truncated file is found here and not when it is drawn.
// Fails with 53 (File not found) when nothing is at `path`, and with 481 (Invalid picture)
// for anything else that cannot be loaded: not a regular file, unreadable, another format,
// broken content, or beyond `limits`.
// Notes: the platform's LoadPicture reads BMP, GIF, JPEG, ICO, CUR, WMF and EMF but not
// PNG; we read PNG as well and not EMF. Its pictures measure HIMETRIC at the display's
// resolution; ours at 96 pixels per inch.
host::Result<std::shared_ptr<PictureObject>> load_picture(std::string_view path,
                                                          framework::Instruments& instruments,
                                                          const PictureLimits& limits = {});

}  // namespace platform
