/*
 * Answers the page's platform calls by handing each one to a registry, a loader, the profile
 * functions or a stored setting. The calls that the page makes run through one journaling wrapper,
 * with the real work passed as a lambda, so a planned fault can take its place before anything is
 * read or created. Loading a class goes round that wrapper and changes the module file, which
 * later module name calls report.
 */
#include "platform/standin_platform.h"

#include <unistd.h>

#include <cassert>
#include <limits>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "framework/journaled_call.h"
#include "platform/picture_loader.h"
#include "platform/profile.h"

namespace platform {

namespace {

constexpr const char* kTarget = "Platform";

// On Linux the link /proc/self/exe leads to the running executable. If it cannot be read, the
// error code overload keeps this from throwing and the name "program" stands in.
std::filesystem::path running_program() {
  std::error_code ec;
  std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("program") : program;
}

// A count above 2147483647 would turn negative as an int32_t, so it goes into the journal as a
// double, which holds every uint32_t exactly: 4294967295 stays 4294967295.
host::Variant count_of(uint32_t n) {
  if (n <= static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return host::Variant(static_cast<int32_t>(n));
  }
  return host::Variant(static_cast<double>(n));
}

}  // namespace

Display Display::at_dpi(int dpi_x, int dpi_y) {
  assert(dpi_x > 0 && dpi_y > 0);
  return {1440.0f / static_cast<float>(dpi_x), 1440.0f / static_cast<float>(dpi_y)};
}

StandInPlatform::StandInPlatform(ClassRegistry& registry, framework::Instruments& instruments, Display display)
    : registry_(registry),
      instruments_(instruments),
      display_(display),
      module_file_(running_program()) {}

// The lambdas passed here capture their caller's arguments by reference, so they must run before
// the call returns and must not be stored.
template <class T, class Call>
host::Result<T> StandInPlatform::journaled(const char* member, std::vector<host::Variant> args,
                                           Call call) {
  return framework::journaled_call<T>(instruments_, kTarget, member, std::move(args), std::move(call));
}

host::Result<host::DispatchPtr> StandInPlatform::create_object(std::string_view class_id) {
  return journaled<host::DispatchPtr>("CreateObject", {host::Variant(class_id)},
                                      [&] { return registry_.create_object(class_id); });
}

host::Result<std::string> StandInPlatform::module_name() {
  return journaled<std::string>("ModuleName", {}, [&]() -> host::Result<std::string> {
    // Drops the directory and the last extension only: "/opt/a/footer.so" gives "footer", but
    // "footer.so.1" gives "footer.so".
    return module_file_.stem().string();
  });
}

host::Result<float> StandInPlatform::twips_per_pixel_x() {
  return journaled<float>("TwipsPerPixelX", {},
                          [&]() -> host::Result<float> { return display_.twips_per_pixel_x; });
}

host::Result<float> StandInPlatform::twips_per_pixel_y() {
  return journaled<float>("TwipsPerPixelY", {},
                          [&]() -> host::Result<float> { return display_.twips_per_pixel_y; });
}

host::Result<host::DispatchPtr> StandInPlatform::load_picture(std::string_view path) {
  return journaled<host::DispatchPtr>("LoadPicture", {host::Variant(path)},
                                      [&]() -> host::Result<host::DispatchPtr> {
                                        // The namespace is needed: a plain load_picture would find
                                        // this member function, which takes no instruments.
                                        auto picture = platform::load_picture(path, instruments_);
                                        if (!picture) return picture.failure();
                                        return host::DispatchPtr(std::move(picture).value());
                                      });
}

host::Status StandInPlatform::message_box(std::string_view text) {
  return journaled<void>("MessageBox", {host::Variant(text)}, [&]() -> host::Status {
    // Calling an empty std::function would throw std::bad_function_call, so the missing handler is
    // turned into an ordinary failure first.
    if (!message_box_) {
      return host::Failure{host::errors::kInvalidArgument, "no one to confirm the message box",
                           kTarget};
    }
    return message_box_(text);
  });
}

host::Result<int32_t> StandInPlatform::get_private_profile_int(std::string_view section,
                                                               std::string_view entry,
                                                               int32_t default_value,
                                                               std::string_view path) {
  return journaled<int32_t>("GetPrivateProfileIntA",
                            {host::Variant(section), host::Variant(entry),
                             host::Variant(default_value), host::Variant(path)},
                            [&]() -> host::Result<int32_t> {
                              // The code page goes along as well as the converted names, because a
                              // file marked as UTF-8 needs them converted back.
                              return profile::get_private_profile_int(
                                  code_page_.from_utf8(section), code_page_.from_utf8(entry),
                                  default_value, std::filesystem::path(path), code_page_);
                            });
}

host::Result<std::string> StandInPlatform::get_private_profile_string(
    std::string_view section, std::string_view entry, std::string_view default_value,
    uint32_t buffer_size, std::string_view path) {
  return journaled<std::string>(
      "GetPrivateProfileStringA",
      {host::Variant(section), host::Variant(entry), host::Variant(default_value),
       count_of(buffer_size), host::Variant(path)},
      [&]() -> host::Result<std::string> {
        // The cut happens before the conversion to UTF-8, so the result can have more bytes than
        // the buffer: in Windows-1252 a size of 4 keeps the 3 bytes of "été", which are 5 in
        // UTF-8.
        std::string value = profile::get_private_profile_string(
            code_page_.from_utf8(section), code_page_.from_utf8(entry),
            code_page_.from_utf8(default_value), buffer_size, std::filesystem::path(path),
            code_page_);
        return code_page_.to_utf8(value);
      });
}

host::Result<LoadedClass> StandInPlatform::load_class(std::string_view class_id_or_prog_id) {
  auto loaded = platform::load_class(registry_, class_id_or_prog_id);
  if (!loaded) return loaded.failure();
  // Reached only after a successful load, so a failed one leaves the earlier module file in place.
  set_module_file(loaded.value().library->file());
  return loaded;
}

}  // namespace platform
