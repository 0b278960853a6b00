#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/dispatch.h"
#include "host/number_format.h"
#include "host/result.h"

namespace host {

// What the page needs of the platform it runs on, beyond its container: object creation,
// the application and screen objects, the picture loader, the message box and the
// private-profile functions. One platform serves the whole process.
class Platform {
 public:
  virtual ~Platform() = default;

  // Creates an object by its class identifier ("{...}") or ProgID, as CoCreateInstance
  // and CreateObject do. Fails with 429 when no such class is registered.
  virtual Result<DispatchPtr> create_object(std::string_view class_id) = 0;

  // The base name of the library file that holds the page, without its extension.
  virtual Result<std::string> module_name() = 0;

  // The display's twips per pixel: 1440 divided by its logical pixels per inch.
  virtual Result<float> twips_per_pixel_x() = 0;
  virtual Result<float> twips_per_pixel_y() = 0;

  // Loads a picture file by its full path alone. Fails for a missing file (53) and for a
  // file that holds no picture (481). The picture is an object with Handle, Width, Height
  // and Type.
  virtual Result<DispatchPtr> load_picture(std::string_view path) = 0;

  // Shows `text` in a modal message box with an OK button only, no icon and no title of
  // its own, and returns when it has been confirmed.
  virtual Status message_box(std::string_view text) = 0;

  // The private-profile functions. The integer form returns the full 32-bit result (or
  // `default_value` when the file, section or entry is missing); the string form returns
  // the characters it copied into a buffer of `buffer_size`, at most buffer_size - 1.
  // Notes: on Windows these are GetPrivateProfileIntA and GetPrivateProfileStringA.
  virtual Result<int32_t> get_private_profile_int(std::string_view section, std::string_view entry,
                                                  int32_t default_value, std::string_view path) = 0;
  virtual Result<std::string> get_private_profile_string(std::string_view section,
                                                         std::string_view entry,
                                                         std::string_view default_value,
                                                         uint32_t buffer_size,
                                                         std::string_view path) = 0;

  // The number format of the panel's locale, which Variant's conversions use (see
  // number_format.h). Not a call of the page and not journaled: the control library takes
  // it over when it creates a page, as the platform's conversions read the thread locale.
  // A platform that says nothing gives en-US's.
  virtual NumberFormat number_format() const { return {}; }
};

}  // namespace host
