#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/platform.h"
#include "host/variable_service.h"
#include "platform/instruments.h"
#include "platform/standin_object.h"

namespace testing_support {

// A platform for unit tests of the common services: objects come from factories the test
// registers, message boxes are confirmed at once and kept, and every call can be made to
// fail through `instruments.faults` (target "Platform").
class FakePlatform : public host::Platform {
 public:
  platform::Instruments instruments;
  std::map<std::string, std::function<host::DispatchPtr()>> classes;
  std::string module = "412_Corvane";
  float twips_x = 15, twips_y = 15;
  std::vector<std::string> message_boxes;
  std::function<host::Result<host::DispatchPtr>(std::string_view)> picture_loader;
  std::function<int32_t(std::string_view, std::string_view, int32_t, std::string_view)> profile_int;
  std::function<std::string(std::string_view, std::string_view, std::string_view, uint32_t,
                            std::string_view)>
      profile_string;

  host::Result<host::DispatchPtr> create_object(std::string_view class_id) override {
    if (auto f = fault("CreateObject")) return *f;
    auto it = classes.find(std::string(class_id));
    if (it == classes.end()) return host::Failure{429, "ActiveX component can't create object", ""};
    return it->second();
  }
  host::Result<std::string> module_name() override {
    if (auto f = fault("ModuleName")) return *f;
    return module;
  }
  host::Result<float> twips_per_pixel_x() override {
    if (auto f = fault("TwipsPerPixelX")) return *f;
    return twips_x;
  }
  host::Result<float> twips_per_pixel_y() override {
    if (auto f = fault("TwipsPerPixelY")) return *f;
    return twips_y;
  }
  host::Result<host::DispatchPtr> load_picture(std::string_view path) override {
    if (auto f = fault("LoadPicture")) return *f;
    if (!picture_loader) return host::Failure{53, "File not found", ""};
    return picture_loader(path);
  }
  host::Status message_box(std::string_view text) override {
    if (auto f = fault("MessageBox")) return *f;
    message_boxes.emplace_back(text);
    return {};
  }
  host::Result<int32_t> get_private_profile_int(std::string_view section, std::string_view entry,
                                                int32_t default_value,
                                                std::string_view path) override {
    if (auto f = fault("GetPrivateProfileIntA")) return *f;
    return profile_int ? profile_int(section, entry, default_value, path) : default_value;
  }
  host::Result<std::string> get_private_profile_string(std::string_view section,
                                                       std::string_view entry,
                                                       std::string_view default_value,
                                                       uint32_t buffer_size,
                                                       std::string_view path) override {
    if (auto f = fault("GetPrivateProfileStringA")) return *f;
    return profile_string ? profile_string(section, entry, default_value, buffer_size, path)
                          : std::string();
  }

 private:
  std::optional<host::Failure> fault(std::string_view member) {
    return instruments.faults.take("Platform", member);
  }
};

// A variable service over a map of values; unknown variables fail to read.
class FakeVariableService : public platform::StandInObject {
 public:
  std::map<std::string, host::Variant> values;

  explicit FakeVariableService(platform::Instruments& instruments)
      : StandInObject("VariableService", "VariableService", instruments) {
    add_method("WriteVariable", host::VariableService::kWriteVariable,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 if (args.size() != 2) return host::invalid_argument();
                 values[args[0].to_string().value_or("")] = args[1];
                 return host::Variant();
               });
    add_method("ReadVariable", host::VariableService::kReadVariable,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 if (args.size() != 1) return host::invalid_argument();
                 auto it = values.find(args[0].to_string().value_or(""));
                 if (it == values.end()) return host::Failure{-2147220991, "Unknown variable", "VariableService"};
                 return it->second;
               });
  }
};

}  // namespace testing_support
