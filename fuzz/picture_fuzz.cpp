// Feeds arbitrary bytes to the picture loader as a picture file.
//
// Besides crashes, hangs and sanitizer findings, it stops on a broken contract: a failure
// other than 481 (Invalid picture) for a file that exists, or a loaded picture whose format,
// size or members are not what the loader promises.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "framework/instruments.h"
#include "fuzz/input_file.h"
#include "host/dispatch.h"
#include "host/user_control.h"
#include "platform/picture_loader.h"

namespace {

// The file that holds the current input; one per fuzzing process.
const fuzz::InputFile& input() {
  static const fuzz::InputFile file("corvane-picture-fuzz", "input.pic");
  return file;
}

void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken contract: %s\n", what);
    abort();
  }
}

bool accepted_format(std::string_view format) {
  for (std::string_view known : {"bmp", "gif", "jpeg", "png", "ico", "wmf"}) {
    if (format == known) return true;
  }
  return false;
}

int32_t long_member(const host::DispatchPtr& picture, host::DispId id) {
  auto value = host::get_property(picture, id);
  check(value.ok(), "a picture member cannot be read");
  auto number = value.value().to_long();
  check(number.ok(), "a picture member is not a number");
  return number.value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static framework::Instruments instruments;
  input().write(data, size);

  const platform::PictureLimits limits;
  auto loaded = platform::load_picture(input().path().string(), instruments, limits);
  if (!loaded.ok()) {
    check(loaded.failure().number == 481, "an existing file failed other than as invalid picture");
    return 0;
  }
  const auto& picture = *loaded.value();
  check(accepted_format(picture.format()), "a format outside the accepted ones was loaded");
  check(picture.pixel_width() > 0 && picture.pixel_height() > 0, "an empty picture was loaded");
  check(picture.pixel_width() <= limits.max_side && picture.pixel_height() <= limits.max_side &&
            int64_t{picture.pixel_width()} * picture.pixel_height() <= limits.max_pixels,
        "a picture beyond the limits was loaded");

  host::DispatchPtr object = loaded.value();
  check(long_member(object, host::member::kPictureHandle) != 0, "a picture has handle 0");
  check(long_member(object, host::member::kPictureWidth) ==
            platform::himetric_of_pixels(picture.pixel_width()),
        "the HIMETRIC width does not match the pixels");
  const int32_t type = long_member(object, host::member::kPictureType);
  check(type == 1 || type == 2 || type == 3, "an unknown picture type");
  instruments.journal.clear();
  return 0;
}
