#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framework/instruments.h"
#include "host/platform.h"
#include "platform/class_registry.h"
#include "platform/code_page.h"
#include "platform/library_loader.h"

namespace platform {

// The display the page runs on, in twips per pixel: 1440 divided by its logical dots per
// inch, 15 at 96 dpi and 12 at 120 dpi.
struct Display {
  float twips_per_pixel_x = 15;
  float twips_per_pixel_y = 15;

  // Takes the logical dots per inch (both above 0); returns that display.
  static Display at_dpi(int dpi_x, int dpi_y);
};

// Our platform for the page: object creation through the class registry, the module name
// of the loaded library, the display's twips per pixel, the picture loader, a message box
// answered by whoever hosts the page, the private-profile functions and the number format
// of the panel's locale.
//
// The private-profile functions are the "A" forms: the page's text (UTF-8) is converted to
// the panel's ANSI code page for section, entry and default, and the value back from it,
// once, at this boundary. The cut to the buffer's size falls on the code page's bytes, as
// on Windows, and a character it splits is dropped rather than broken. The path is handed
// on unchanged, for Linux names files in UTF-8.
//
// Every call is journaled with target "Platform" under the member names CreateObject,
// ModuleName, TwipsPerPixelX, TwipsPerPixelY, LoadPicture, MessageBox,
// GetPrivateProfileIntA and GetPrivateProfileStringA, and fails on request under the same
// names (instruments.faults, target "Platform"); a planned fault replaces the call.
// Single-threaded, like the page: calls come one at a time from the page's thread.
class StandInPlatform : public host::Platform {
 public:
  // Answers a message box: returns when the text has been confirmed, or a failure.
  using MessageBoxHandler = std::function<host::Status(std::string_view text)>;

  // `registry` and `instruments` must outlive the platform.
  StandInPlatform(ClassRegistry& registry, framework::Instruments& instruments, Display display = {});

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
  host::NumberFormat number_format() const override { return number_format_; }

  // The panel's ANSI code page, Windows-1252 until set.
  const CodePage& code_page() const { return code_page_; }
  void set_code_page(CodePage code_page) { code_page_ = std::move(code_page); }
  // The number format of the panel's locale, en-US's until set.
  void set_number_format(host::NumberFormat format) { number_format_ = std::move(format); }

  // The library file whose base name module_name() reports. Until one is set, that is the
  // running program's own file, as the platform's application object reports it for code
  // that lives in a program.
  void set_module_file(std::filesystem::path file) { module_file_ = std::move(file); }
  const std::filesystem::path& module_file() const { return module_file_; }

  // Takes a class identifier or ProgID; loads the class's library as load_class() does and
  // makes that library the module file. Fails as load_class() does. Not journaled: this is
  // the host's own step, not a call of the page.
  host::Result<LoadedClass> load_class(std::string_view class_id_or_prog_id);

  // Who confirms message boxes. Without a handler every message box fails with 5
  // ("no one to confirm the message box"), so that nothing waits for ever.
  void set_message_box_handler(MessageBoxHandler handler) { message_box_ = std::move(handler); }

  const Display& display() const { return display_; }
  void set_display(Display display) { display_ = display; }

  ClassRegistry& registry() { return registry_; }
  framework::Instruments& instruments() { return instruments_; }

 private:
  // Runs `call` unless a fault is planned for `member`, and journals the outcome.
  template <class T, class Call>
  host::Result<T> journaled(const char* member, std::vector<host::Variant> args, Call call);

  ClassRegistry& registry_;
  framework::Instruments& instruments_;
  Display display_;
  std::filesystem::path module_file_;
  MessageBoxHandler message_box_;
  CodePage code_page_;
  host::NumberFormat number_format_;
};

}  // namespace platform
