#pragma once

#include <cstdint>
#include <string>

#include "framework/member_table_object.h"

namespace platform {

// The kinds of picture, with the platform's values of Picture.Type.
enum class PictureType : int16_t {
  Bitmap = 1,
  Metafile = 2,
  Icon = 3,
};

// What the picture loader found in a file.
struct PictureInfo {
  std::string path;
  std::string format;  // the decoder's name: "bmp", "gif", "jpeg", "png", "ico", "wmf"
  PictureType type = PictureType::Bitmap;
  int pixel_width = 0;
  int pixel_height = 0;
};

// A loaded picture (the platform's StdPicture), type name "Picture". Members, all
// read-only: Handle (Long, unique and never 0), Type (Integer: 1 bitmap, 2 metafile,
// 3 icon), Width and Height (Long, HIMETRIC: pixels x 2540 / 96, rounded). A put fails with
// 383 (Property is read-only). The picture keeps no pixels; whoever draws it reads `path`.
class PictureObject : public framework::MemberTableObject {
 public:
  PictureObject(PictureInfo info, framework::Instruments& instruments);

  int32_t handle() const { return handle_; }
  PictureType type() const { return info_.type; }
  const std::string& path() const { return info_.path; }
  const std::string& format() const { return info_.format; }
  int pixel_width() const { return info_.pixel_width; }
  int pixel_height() const { return info_.pixel_height; }
  int32_t himetric_width() const;
  int32_t himetric_height() const;

 private:
  PictureInfo info_;
  int32_t handle_;
};

// Pixels to HIMETRIC (hundredths of a millimetre) at 96 pixels per inch, rounded.
int32_t himetric_of_pixels(int pixels);

}  // namespace platform
