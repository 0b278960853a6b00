/*
 * Carries out the page's platform calls with Win32 and OLE: creating objects, loading pictures,
 * message boxes, INI files, screen scale and number format. Apart from number_format(), each
 * method passes its name, its arguments and a lambda with the real work through journaled() to the
 * framework. Inside the lambda, text is converted to what the Windows function takes, and an error
 * code becomes a host::Failure with the source "Platform".
 */
#include "win/windows_platform.h"

#include <ole2.h>
#include <olectl.h>

#include <filesystem>
#include <limits>
#include <type_traits>
#include <vector>

#include "framework/journaled_call.h"
#include "win/com_failure.h"
#include "win/com_text.h"
#include "win/com_variant.h"

namespace win {

namespace {

constexpr const char* kTarget = "Platform";

// A count above 2147483647 does not fit a Long and is passed as a Double: 2147483648 becomes
// 2147483648.0 instead of a negative number.
host::Variant count_of(uint32_t n) {
  if (n <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return host::Variant(static_cast<int32_t>(n));
  }
  return host::Variant(static_cast<double>(n));
}

// What the picture loader's codes mean for the page: a file that is not there (53), or one
// that holds no picture (481).
host::Failure picture_failure(HRESULT hr) {
  const bool missing = hr == CTL_E_FILENOTFOUND || hr == STG_E_FILENOTFOUND ||
                       hr == STG_E_PATHNOTFOUND || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ||
                       hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
                       hr == INET_E_RESOURCE_NOT_FOUND;
  // Tested first, so that a missing file is not reported as a bad picture. Codes in neither group
  // keep their own meaning through failure_of().
  if (missing) return {host::errors::kFileNotFound, "File not found", kTarget};
  if (number_of(hr) == host::errors::kInvalidPicture || hr == E_FAIL || hr == E_UNEXPECTED ||
      hr == E_INVALIDARG) {
    return {host::errors::kInvalidPicture, "Invalid picture", kTarget};
  }
  return failure_of(hr, nullptr, kTarget);
}

}  // namespace

// An inch has 1440 twips: 96 dpi gives 15 twips per pixel, 120 dpi gives 12. Without a screen DC,
// or with a resolution of 0, 96 dpi is assumed, which also avoids dividing by zero.
float screen_twips_per_pixel(int axis) {
  HDC screen = GetDC(nullptr);
  int dpi = screen ? GetDeviceCaps(screen, axis) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  return 1440.0f / static_cast<float>(dpi > 0 ? dpi : 96);
}

WindowsPlatform::WindowsPlatform(HMODULE module, framework::Instruments& instruments)
    : module_(module), instruments_(instruments) {}

template <class T, class Call>
host::Result<T> WindowsPlatform::journaled(const char* member, std::vector<host::Variant> args,
                                           Call call) {
  return framework::journaled_call<T>(instruments_, kTarget, member, std::move(args),
                                      std::move(call));
}

host::Result<host::DispatchPtr> WindowsPlatform::create_object(std::string_view class_id) {
  return journaled<host::DispatchPtr>(
      "CreateObject", {host::Variant(class_id)}, [&]() -> host::Result<host::DispatchPtr> {
        std::wstring name = wide(class_id);
        CLSID clsid{};
        clear_error_info();
        // A leading brace marks a class id in text form; anything else, the empty name included,
        // is looked up as a ProgID.
        HRESULT hr = (!name.empty() && name[0] == L'{') ? CLSIDFromString(name.c_str(), &clsid)
                                                        : CLSIDFromProgID(name.c_str(), &clsid);
        IDispatch* dispatch = nullptr;
        if (SUCCEEDED(hr)) {
          hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        }
        if (FAILED(hr)) {
          host::Failure failure = failure_of(hr, nullptr, kTarget);
          if (failure.number == host::errors::kCannotCreateObject) {
            failure.description = "ActiveX component can't create object";
          }
          return failure;
        }
        host::DispatchPtr object = object_of(dispatch);
        // Gives back the reference from CoCreateInstance; the wrapper made by object_of() must
        // hold its own.
        dispatch->Release();
        return object;
      });
}

host::Result<std::string> WindowsPlatform::module_name() {
  return journaled<std::string>("ModuleName", {}, [&]() -> host::Result<std::string> {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
      DWORD n = GetModuleFileNameW(module_, file.data(), static_cast<DWORD>(file.size()));
      if (n == 0) return failure_of(HRESULT_FROM_WIN32(GetLastError()), nullptr, kTarget);
      // A result equal to the buffer size means the path was cut, so the loop retries with twice
      // the room: 260, then 520, and so on.
      if (n < file.size()) {
        file.resize(n);
        break;
      }
      file.resize(file.size() * 2);
    }
    // Only the name without folder and extension: C:\Bin\Panel.ocx gives "Panel".
    return utf8(std::filesystem::path(file).stem().wstring());
  });
}

host::Result<float> WindowsPlatform::twips_per_pixel_x() {
  return journaled<float>("TwipsPerPixelX", {}, []() -> host::Result<float> {
    return screen_twips_per_pixel(LOGPIXELSX);
  });
}

host::Result<float> WindowsPlatform::twips_per_pixel_y() {
  return journaled<float>("TwipsPerPixelY", {}, []() -> host::Result<float> {
    return screen_twips_per_pixel(LOGPIXELSY);
  });
}

host::Result<host::DispatchPtr> WindowsPlatform::load_picture(std::string_view path) {
  return journaled<host::DispatchPtr>(
      "LoadPicture", {host::Variant(path)}, [&]() -> host::Result<host::DispatchPtr> {
        std::wstring file = wide(path);
        IDispatch* picture = nullptr;
        HRESULT hr = OleLoadPicturePath(file.data(), nullptr, 0, 0, IID_IPictureDisp,
                                        reinterpret_cast<void**>(&picture));
        // Success without a picture counts as E_FAIL, which picture_failure() turns into "Invalid
        // picture".
        if (FAILED(hr) || !picture) return picture_failure(FAILED(hr) ? hr : E_FAIL);
        host::DispatchPtr object = object_of(picture);
        picture->Release();
        return object;
      });
}

host::Status WindowsPlatform::message_box(std::string_view text) {
  return journaled<void>("MessageBox", {host::Variant(text)}, [&]() -> host::Status {
    std::string ansi_text = ansi(text);
    // The active window of this thread becomes the owner, so the box is modal to it. A result of 0
    // means that no box could be shown.
    if (MessageBoxA(GetActiveWindow(), ansi_text.c_str(), nullptr, MB_OK) == 0) {
      return failure_of(HRESULT_FROM_WIN32(GetLastError()), nullptr, kTarget);
    }
    return {};
  });
}

host::Result<int32_t> WindowsPlatform::get_private_profile_int(std::string_view section,
                                                               std::string_view entry,
                                                               int32_t default_value,
                                                               std::string_view path) {
  return journaled<int32_t>("GetPrivateProfileIntA",
                            {host::Variant(section), host::Variant(entry),
                             host::Variant(default_value), host::Variant(path)},
                            [&]() -> host::Result<int32_t> {
                              std::string a_section = ansi(section), a_entry = ansi(entry),
                                          a_path = ansi(path);
                              UINT value = GetPrivateProfileIntA(a_section.c_str(), a_entry.c_str(),
                                                                 default_value, a_path.c_str());
                              // The API returns an unsigned value; the cast restores the sign, so
                              // a default of -1, returned as 4294967295, is -1 again.
                              return static_cast<int32_t>(value);
                            });
}

host::Result<std::string> WindowsPlatform::get_private_profile_string(
    std::string_view section, std::string_view entry, std::string_view default_value,
    uint32_t buffer_size, std::string_view path) {
  return journaled<std::string>(
      "GetPrivateProfileStringA",
      {host::Variant(section), host::Variant(entry), host::Variant(default_value),
       count_of(buffer_size), host::Variant(path)},
      [&]() -> host::Result<std::string> {
        std::string a_section = ansi(section), a_entry = ansi(entry),
                    a_default = ansi(default_value), a_path = ansi(path);
        std::string buffer(buffer_size, '\0');
        // The size counts ANSI bytes including the terminator, while the result leaves it out:
        // with a size of 10 at most 9 bytes arrive, and longer text is cut without a failure. The
        // resize then removes the unused zeros.
        DWORD copied =
            GetPrivateProfileStringA(a_section.c_str(), a_entry.c_str(), a_default.c_str(),
                                     buffer.data(), buffer_size, a_path.c_str());
        buffer.resize(copied);
        return utf8_of_ansi(buffer);
      });
}

host::NumberFormat WindowsPlatform::number_format() const {
  host::NumberFormat format;
  // Changes the separator only on a non-empty answer; otherwise the default from
  // host::NumberFormat remains.
  auto take = [](LCTYPE item, std::string& separator) {
    wchar_t text[8];
    // The count includes the terminator: 1 is an empty answer, 0 a failure.
    if (GetLocaleInfoW(LOCALE_USER_DEFAULT, item, text, 8) > 1) separator = utf8(std::wstring_view(text));
  };
  take(LOCALE_SDECIMAL, format.decimal_separator);
  take(LOCALE_STHOUSAND, format.thousands_separator);
  return format;
}

}  // namespace win
