#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/instruments.h"
#include "page/corvane.h"
#include "platform/class_registry.h"
#include "platform/container.h"
#include "platform/label_object.h"
#include "platform/standin_platform.h"
#include "platform/timer_object.h"
#include "platform/user_control_object.h"
#include "runtime/runtime.h"
#include "services/module.h"

namespace page_testing {

// The variables every page reads and writes, with values a test may override.
inline std::string standard_variables(const std::string& overrides_yaml = "") {
  return R"(
  - {name: "Ch-1.intern<.ocxname>", type: String, value: ""}
  - {name: "parameter<.liniendisplay>", type: Boolean, value: false}
  - {name: "Ch-1.intern<.aktuelle_maschine>", type: Integer, value: 1}
  - {name: "parameter<.bde_manueller_stillstand>", type: Boolean, value: false}
  - {name: "parameter<.maschinenanzahl>", type: Integer, value: 2}
  - {name: "parameter<.maschinenbez_1>", type: String, value: "FS1"}
  - {name: "parameter<.maschinenbez_2>", type: String, value: "X"}
  - {name: "Ch-1.param_client<.hinter_detail>", type: Boolean, value: false}
  - {name: "parameter<.aufloesung>", type: Integer, value: 1280}
  - {name: "Ch-1.param_client<.arabisch>", type: Boolean, value: false}
  - {name: "Ch-1.int_linie<.li_a_bits>", type: Integer, value: 0}
  - {name: "Ch-1.intern<.hilfe_fehler>", type: Integer, value: 0}
  - {name: "Ch-1.intern<.bildname>", type: String, value: ""}
)" + overrides_yaml;
}

// One entry of the alarms list of runtime.yaml.
inline std::string alarm_yaml(int id, int group, int alarm_class, const std::string& colour,
                              bool active, const std::string& symbol = "") {
  std::string entry = "\n  - {id: " + std::to_string(id) + ", group: " + std::to_string(group) +
                      ", class: " + std::to_string(alarm_class) + ", colour: " + colour +
                      ", text: \"Alarm " + std::to_string(id) + "\"";
  if (!symbol.empty()) {
    std::string escaped;
    for (char c : symbol) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
    entry += ", symbol: \"" + escaped + "\"";
  }
  return entry + ", active: " + (active ? "true" : "false") + "}\n";
}

// The bytes of a valid 1 x 1 pixel, 24-bit BMP file.
inline std::string tiny_bmp() {
  auto u32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto u16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  std::string bmp = "BM" + u32(58) + u32(0) + u32(54);
  bmp += u32(40) + u32(1) + u32(1) + u16(1) + u16(24) + u32(0) + u32(4) + u32(2835) + u32(2835) +
         u32(0) + u32(0);
  bmp += std::string("\x20\x40\x60\x00", 4);  // one pixel, padded to four bytes
  return bmp;
}

// The standard variables with some declarations changed: `declared` maps a variable's name
// to what follows its name ("type: Integer, value: 7"), replacing its standard declaration
// or adding the variable; the variables named in `left_out` are not declared at all.
inline std::string variables_with(const std::map<std::string, std::string>& declared,
                                  const std::vector<std::string>& left_out = {}) {
  auto declaration = [](const std::string& name, const std::string& rest) {
    return "  - {name: \"" + name + "\", " + rest + "}\n";
  };
  std::istringstream lines(standard_variables());
  std::set<std::string> replaced;
  std::string text = "\n";
  for (std::string line; std::getline(lines, line);) {
    const auto start = line.find("name: \"");
    if (start == std::string::npos) continue;
    const auto name_start = start + 7;
    const std::string name = line.substr(name_start, line.find('"', name_start) - name_start);
    if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) continue;
    if (auto it = declared.find(name); it != declared.end()) {
      text += declaration(name, it->second);
      replaced.insert(name);
    } else {
      text += line + "\n";
    }
  }
  for (const auto& [name, rest] : declared) {
    if (!replaced.count(name)) text += declaration(name, rest);
  }
  return text;
}

// A journaled call as one line: "Fußzeile.TasteParameter(1, 10000)", the arguments by value
// as the journal's JSON gives them (strings quoted).
inline std::string call_text(const framework::JournalEntry& entry) {
  std::string text = entry.target + "." + entry.member + "(";
  for (size_t i = 0; i < entry.args.size(); ++i) {
    if (i > 0) text += ", ";
    text += framework::to_json(entry.args[i])["value"].dump();
  }
  return text + ")";
}

// A fresh project, runtime, platform, container and module state for every test: a page
// built exactly as the panel builds it, with the library's code linked in.
class PageTest : public ::testing::Test {
 protected:
  PageTest() {
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() /
              ("corvane-page-test-" + std::to_string(seed()) + std::to_string(seed()));
    std::filesystem::create_directories(folder_);
  }
  ~PageTest() override {
    container_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  const std::filesystem::path& folder() const { return folder_; }

  // Writes a file of the project (forward slashes in `name`).
  void write_file(const std::string& name, const std::string& text) {
    auto path = folder_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // Writes the settings file 412_Corvane/412_Corvane.ini.
  void write_settings(const std::string& text) { write_file("412_Corvane/412_Corvane.ini", text); }

  // Writes runtime.yaml from its variables list (see standard_variables), alarms list and
  // footer keys in use.
  void write_runtime(const std::string& variables_yaml = standard_variables(),
                     const std::string& alarms_yaml = "",
                     const std::string& in_use = "[4, 5, 7, 8, 9]") {
    write_file("runtime.yaml", "project: test\nlanguage: en\nvariables:" + variables_yaml +
                                   (alarms_yaml.empty() ? "" : "alarms:" + alarms_yaml) +
                                   "footer:\n  in_use: " + in_use +
                                   "\ntexts:\n  en:\n    \"@412_Corvane.0\": \"Unit 4\"\n");
  }

  // Loads the project (writing the standard one if there is none yet) and builds the host.
  void start_host(platform::Display display = {}) {
    if (!std::filesystem::exists(folder_ / "runtime.yaml")) write_runtime();
    registry_ = std::make_unique<platform::ClassRegistry>(folder_ / "class-registry.json");
    auto opened = runtime::Runtime::open(folder_, folder_ / "error-log.jsonl", instruments_);
    ASSERT_TRUE(opened.ok()) << opened.failure().description;
    runtime_ = std::move(opened.value());
    registry_->add_local_classes(runtime_->classes());
    platform_ = std::make_unique<platform::StandInPlatform>(*registry_, instruments_, display);
    platform_->set_module_file("/opt/panel/412_Corvane.so");
    platform_->set_message_box_handler([this](std::string_view text) -> host::Status {
      message_boxes_.emplace_back(text);
      return {};
    });
    platform::ContainerSettings settings;
    settings.display = display;
    container_ =
        std::make_unique<platform::Container>(*platform_, *registry_, instruments_, settings);
  }

  // Creates the page: children, then its creation handler.
  void create_page(services::ModuleState* shared_module = nullptr) {
    if (!container_) start_host();
    factory_ = std::make_unique<page::CorvaneFactory>(shared_module ? *shared_module : module_);
    auto created = container_->create(*factory_);
    ASSERT_TRUE(created.ok()) << created.failure().description;
  }

  // Creates the page from another class object, such as one of a loaded control library.
  void create_page_from(host::ClassFactory& factory) {
    if (!container_) start_host();
    auto created = container_->create(factory);
    ASSERT_TRUE(created.ok()) << created.failure().description;
  }

  // A further page on the same host (platform, runtime, journal, message boxes), in a
  // container of its own, sharing `shared_module` with whoever else is given it. The host
  // must be started; the container must go before the fixture does.
  std::unique_ptr<platform::Container> create_other_page(services::ModuleState& shared_module) {
    if (!container_) start_host();
    other_factories_.push_back(std::make_unique<page::CorvaneFactory>(shared_module));
    auto other = std::make_unique<platform::Container>(*platform_, *registry_, instruments_,
                                                       container_->settings());
    auto created = other->create(*other_factories_.back());
    EXPECT_TRUE(created.ok()) << created.failure().description;
    return other;
  }

  page::Corvane& page() { return *dynamic_cast<page::Corvane*>(container_->control()); }
  const page::Fields& fields() { return page().fields(); }
  platform::Container& container() { return *container_; }
  runtime::Runtime& runtime() { return *runtime_; }
  platform::StandInPlatform& host_platform() { return *platform_; }
  framework::Instruments& instruments() { return instruments_; }
  services::ModuleState& module_state() { return module_; }

  runtime::FooterControl& footer() {
    return *container_->child_as<runtime::FooterControl>("Fußzeile");
  }
  const runtime::FooterKey& key(int k) { return footer().key(k); }
  runtime::HeaderControl& header() {
    return *container_->child_as<runtime::HeaderControl>("Header");
  }
  runtime::AlarmInfoControl& alarm_info() {
    return *container_->child_as<runtime::AlarmInfoControl>("VWAlarmInfo");
  }
  platform::LabelObject& label() { return *container_->label("Kurve"); }
  platform::TimerObject& timer() { return *container_->timer(); }
  platform::UserControlObject& surface() { return *container_->surface(); }

  void set_variable(const std::string& name, host::Variant value) {
    ASSERT_TRUE(runtime_->variables().write(name, value).ok()) << name;
  }
  // Makes `member` of `target` fail with `number` on every call (or `times` calls).
  void fail(const std::string& target, const std::string& member, int32_t number = 1001,
            int times = -1) {
    instruments_.faults.add(
        {target, member, {number, target + "." + member + " failed", target}, times});
  }

  const std::vector<runtime::ErrorReport>& reports() { return runtime_->error_reports().all(); }
  std::vector<std::string> reported_procedures() {
    std::vector<std::string> names;
    for (const auto& r : reports()) names.push_back(r.procedure);
    return names;
  }
  // The journaled calls of `target`'s `member`, in order.
  std::vector<framework::JournalEntry> calls(const std::string& target, const std::string& member) {
    std::vector<framework::JournalEntry> found;
    for (const auto& e : instruments_.journal.entries()) {
      if (e.direction == framework::JournalEntry::Direction::Call && e.target == target &&
          e.member == member)
        found.push_back(e);
    }
    return found;
  }
  void forget_journal() { instruments_.journal.clear(); }
  const std::vector<std::string>& message_boxes() const { return message_boxes_; }
  void forget_message_boxes() { message_boxes_.clear(); }

 private:
  std::filesystem::path folder_;
  framework::Instruments instruments_;
  services::ModuleState module_;
  std::unique_ptr<platform::ClassRegistry> registry_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<platform::StandInPlatform> platform_;
  std::unique_ptr<page::CorvaneFactory> factory_;
  std::unique_ptr<platform::Container> container_;
  std::vector<std::string> message_boxes_;
  std::vector<std::unique_ptr<page::CorvaneFactory>> other_factories_;
};

// A page of its own, for the rows of a table that each need a freshly created page: the
// same host and accessors as PageTest, usable as an object inside one test.
class RowPage : public PageTest {
 public:
  using PageTest::alarm_info;
  using PageTest::calls;
  using PageTest::container;
  using PageTest::create_page;
  using PageTest::fail;
  using PageTest::fields;
  using PageTest::folder;
  using PageTest::footer;
  using PageTest::forget_journal;
  using PageTest::header;
  using PageTest::host_platform;
  using PageTest::instruments;
  using PageTest::key;
  using PageTest::label;
  using PageTest::message_boxes;
  using PageTest::module_state;
  using PageTest::page;
  using PageTest::reported_procedures;
  using PageTest::reports;
  using PageTest::runtime;
  using PageTest::set_variable;
  using PageTest::start_host;
  using PageTest::surface;
  using PageTest::timer;
  using PageTest::write_file;
  using PageTest::write_runtime;
  using PageTest::write_settings;

 private:
  void TestBody() override {}
};

}  // namespace page_testing
