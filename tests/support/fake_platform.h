/*
 * Supplies in-memory doubles for unit tests of the common services. Code under test calls
 * FakePlatform through the host::Platform interface; it first looks for an armed fault, then
 * answers from fields and functions the test has set. The variable service, page child and error
 * log register their members in their constructors, with lambdas bound to the object's own fields,
 * so a test can read or set those fields directly. FakeModule ties a platform, a state and a
 * module together and turns the logged calls into reports.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/font_object.h"
#include "framework/instruments.h"
#include "framework/member_table_object.h"
#include "host/error_log.h"
#include "host/platform.h"
#include "host/variable_service.h"
#include "services/module.h"

namespace testing_support {

// A platform for unit tests of the common services: objects come from factories the test
// registers, message boxes are confirmed at once and kept, and every call can be made to
// fail through `instruments.faults` (target "Platform").
class FakePlatform : public host::Platform {
 public:
  framework::Instruments instruments;
  // Factories by class id. A test may add, replace or erase one between calls, since the lookup
  // happens at each creation.
  std::map<std::string, std::function<host::DispatchPtr()>> classes;
  std::string module = "412_Corvane";
  float twips_x = 15, twips_y = 15;
  // Holds the texts of boxes that were shown; one stopped by a fault is not added.
  std::vector<std::string> message_boxes;
  std::function<host::Result<host::DispatchPtr>(std::string_view)> picture_loader;
  // Optional. Unset, the integer read echoes the caller's default, whereas the string read below
  // returns an empty string and ignores the default.
  std::function<int32_t(std::string_view, std::string_view, int32_t, std::string_view)> profile_int;
  std::function<std::string(std::string_view, std::string_view, std::string_view, uint32_t,
                            std::string_view)>
      profile_string;

  host::Result<host::DispatchPtr> create_object(std::string_view class_id) override {
    // The fault check comes before the lookup, so a creation can be made to fail even for a
    // registered class.
    if (auto f = fault("CreateObject")) return *f;
    auto it = classes.find(std::string(class_id));
    // An unregistered class is an ordinary failure result, which lets a test cover a missing
    // component by leaving out its factory.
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
    // Without a loader a picture counts as a missing file, so tests that need one must set
    // picture_loader.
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
    // The fault name keeps the trailing A of the platform function, unlike the method's own name.
    // A fault armed without it would not match.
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
  // Returns the failure armed for this member, or nothing, in which case the call goes on. The
  // callers pass it back as their own result.
  std::optional<host::Failure> fault(std::string_view member) {
    return instruments.faults.take("Platform", member);
  }
};

// A variable service over a map of values; unknown variables fail to read.
class FakeVariableService : public framework::MemberTableObject {
 public:
  // Open to the test, which can seed values before a read or inspect what was written.
  std::map<std::string, host::Variant> values;

  explicit FakeVariableService(framework::Instruments& instruments)
      : MemberTableObject("VariableService", "VariableService", instruments) {
    add_method("WriteVariable", host::VariableService::kWriteVariable,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 // The count is checked before indexing, as args may have another length.
                 if (args.size() != 2) return host::invalid_argument();
                 // Writing creates the variable or overwrites its former value.
                 values[args[0].to_string().value_or("")] = args[1];
                 return host::Variant();
               });
    add_method("ReadVariable", host::VariableService::kReadVariable,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 if (args.size() != 1) return host::invalid_argument();
                 auto it = values.find(args[0].to_string().value_or(""));
                 // Looked up with find rather than the index operator, which would add an empty
                 // value and make the variable known from then on.
                 if (it == values.end()) return host::Failure{-2147220991, "Unknown variable", "VariableService"};
                 return it->second;
               });
  }
};

// A child object of the page as PosObjekt reaches it, by name: Height, Left, Top and Width
// (Single twips), Font (a font object), FontClass and Alignment. Members named in
// `missing` are left out, so that the object lacks them.
class FakeChild : public framework::MemberTableObject {
 public:
  float height = 0, left = 0, top = 0, width = 0;
  std::shared_ptr<framework::FontObject> font;
  std::string font_class;
  host::Variant alignment = int16_t{0};

  // The instance name is copied to the base and not moved, because the font made afterwards takes
  // the same name.
  FakeChild(std::string type_name, std::string instance_name, framework::Instruments& instruments,
            const std::set<std::string>& missing = {})
      : MemberTableObject(std::move(type_name), instance_name, instruments),
        font(std::make_shared<framework::FontObject>(instance_name, instruments)) {
    // Registers one Single property on a field, unless its name is listed in missing. The
    // accessors capture the field itself by reference, so they stay valid after this helper ends,
    // but they are tied to this object's address.
    auto single = [&](const char* name, host::DispId id, float& field) {
      if (missing.count(name)) return;
      add_property(
          name, id, [&field] { return host::Variant(field); },
          [&field](const host::Variant& v) -> host::Status {
            auto twips = v.to_single();
            // A value that does not convert is refused and the field keeps its old content.
            if (!twips) return twips.failure();
            field = twips.value();
            return {};
          });
    };
    single("Height", 1, height);
    single("Left", 2, left);
    single("Top", 3, top);
    single("Width", 4, width);
    if (!missing.count("Font")) {
      // No setter is registered. Callers change the font through the object they get, and the test
      // sees it through font.
      add_property("Font", 5, [this] { return host::Variant(host::DispatchPtr(font)); });
    }
    if (!missing.count("FontClass")) {
      add_property(
          "FontClass", 6, [this] { return host::Variant(font_class); },
          [this](const host::Variant& v) -> host::Status {
            auto text = v.to_string();
            if (!text) return text.failure();
            font_class = text.value();
            return {};
          });
    }
    if (!missing.count("Alignment")) {
      add_property(
          "Alignment", 7, [this] { return alignment; },
          [this](const host::Variant& v) -> host::Status {
            // Stored without conversion, so a test can check the type that was written as well as
            // the value.
            alignment = v;
            return {};
          });
    }
  }
};

// An error-log component that keeps every call it receives.
class FakeErrorLog : public framework::MemberTableObject {
 public:
  std::vector<std::vector<host::Variant>> messages;  // the five arguments of each ErrMessage
  int close_calls = 0;

  explicit FakeErrorLog(framework::Instruments& instruments)
      : MemberTableObject("ErrLogKomponente", "ErrorLog", instruments) {
    add_method("ErrMessage", 1,
               [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
                 // Calls with another count are refused and not kept, so code reading messages can
                 // index the five arguments without a further check.
                 if (args.size() != 5) return host::invalid_argument();
                 messages.emplace_back(args.begin(), args.end());
                 return host::Variant();
               });
    add_method("CloseMe", 2, [this](std::span<host::Variant>) -> host::Result<host::Variant> {
      // Closing is just counted; the messages stay available.
      ++close_calls;
      return host::Variant();
    });
  }
};

// One report as an error-log component received it.
struct Report {
  double number = 0;
  std::string description;
  std::string source;
  std::string procedure;
  bool first = false;
};

// The module of the common services on a fake platform, with a variable service and an
// error-log class registered: every component that ErrMessage creates is kept in `logs`.
struct FakeModule {
  // Must come first: the module and the variable service below are built from it.
  FakePlatform platform;
  services::ModuleState state;
  services::Module module{state, platform};
  std::shared_ptr<FakeVariableService> variables =
      std::make_shared<FakeVariableService>(platform.instruments);
  std::vector<std::shared_ptr<FakeErrorLog>> logs;

  FakeModule() {
    // Hands out the same service for each creation, so values persist between them. The error-log
    // factory instead makes a new component per creation and keeps it in logs, whose length tells
    // how many were created. Both lambdas hold this, so the object must stay where it was built.
    platform.classes[host::VariableService::kClassId] = [this] { return variables; };
    platform.classes[host::ErrorLog::kClassId] = [this] {
      logs.push_back(std::make_shared<FakeErrorLog>(platform.instruments));
      return logs.back();
    };
  }

  // Every report of every component, in the order they arrived.
  std::vector<Report> reports() const {
    // Goes through the components in creation order and through the calls within each. An argument
    // that does not convert becomes zero, empty text or false instead of stopping the test.
    std::vector<Report> all;
    for (const auto& log : logs) {
      for (const auto& args : log->messages) {
        all.push_back({args[0].to_double().value_or(0), args[1].to_string().value_or(""),
                       args[2].to_string().value_or(""), args[3].to_string().value_or(""),
                       args[4].to_bool().value_or(false)});
      }
    }
    return all;
  }
  // The failure numbers of the reports, in order.
  std::vector<int32_t> reported_numbers() const {
    std::vector<int32_t> numbers;
    // A 32-bit number survives the way through double and back unchanged.
    for (const auto& r : reports()) numbers.push_back(static_cast<int32_t>(r.number));
    return numbers;
  }
};

}  // namespace testing_support
