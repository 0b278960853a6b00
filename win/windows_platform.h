#pragma once

#include <windows.h>

#include "host/platform.h"
#include "framework/instruments.h"

namespace win {

// The page's platform on Windows:
// - create_object: CLSIDFromString or CLSIDFromProgID, then CoCreateInstance for IDispatch;
// - module_name: the base name of this library's file (GetModuleFileNameW);
// - twips per pixel: 1440 / GetDeviceCaps(LOGPIXELSX or LOGPIXELSY) of the screen;
// - load_picture: OleLoadPicturePath, as an IPictureDisp;
// - message_box: MessageBoxA with MB_OK, no icon and no caption, owned by the active
//   window; modal: it returns when the operator has confirmed it;
// - the profile functions: GetPrivateProfileIntA and GetPrivateProfileStringA, with texts
//   in the ANSI code page;
// - number_format: the user's locale's LOCALE_SDECIMAL and LOCALE_STHOUSAND, which
//   VariantChangeType reads for LOCALE_USER_DEFAULT.
// Every call is journaled with target "Platform" under the names of our other platforms.
// Notes: COM must be initialised (apartment-threaded) on the calling thread.
class WindowsPlatform : public host::Platform {
 public:
  // `module` is this library's module handle; `instruments` must outlive the platform.
  WindowsPlatform(HMODULE module, framework::Instruments& instruments);

  host::Result<host::DispatchPtr> create_object(std::string_view class_id) override;
  host::Result<std::string> module_name() override;
  host::Result<float> twips_per_pixel_x() override;
  host::Result<float> twips_per_pixel_y() override;
  host::Result<host::DispatchPtr> load_picture(std::string_view path) override;
  host::Status message_box(std::string_view text) override;
  host::Result<int32_t> get_private_profile_int(std::string_view section, std::string_view entry,
                                                int32_t default_value,
                                                std::string_view path) override;
  host::Result<std::string> get_private_profile_string(std::string_view section,
                                                       std::string_view entry,
                                                       std::string_view default_value,
                                                       uint32_t buffer_size,
                                                       std::string_view path) override;
  host::NumberFormat number_format() const override;

 private:
  template <class T, class Call>
  host::Result<T> journaled(const char* member, std::vector<host::Variant> args, Call call);

  HMODULE module_;
  framework::Instruments& instruments_;
};

// The screen's twips per pixel: 1440 divided by its logical pixels per inch (LOGPIXELSX or
// LOGPIXELSY).
float screen_twips_per_pixel(int axis);

}  // namespace win
