/*
 * Opens the example project as a complete runtime and uses it as a page would, creating objects by
 * program id or class id and calling them through the host proxies. The fixture opens the runtime
 * first and then hands its classes to a registry, from which the tests create what they need.
 * Results are checked on the created object, on the runtime's own record of it, or on both. One
 * separate test opens a runtime on a folder that has no project.
 */
#include "runtime/runtime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/error_log.h"
#include "host/footer.h"
#include "host/variable_service.h"
#include "platform/class_registry.h"
#include "tests/runtime/runtime_test_support.h"

namespace {

using runtime_testing::lines_of;
using runtime_testing::TemporaryFolder;

// The path is joined from two adjacent string literals, so the macro must expand to a quoted
// string.
constexpr const char* kExample = CORVANE_SOURCE_DIR "/examples/line-unit";

class RuntimeTest : public ::testing::Test {
 protected:
  // Declared first and therefore destroyed last, after the runtime that was opened with it.
  framework::Instruments instruments;
  TemporaryFolder folder;
  std::unique_ptr<runtime::Runtime> rt;
  // The initializer reads folder, so folder has to stay declared above this member.
  platform::ClassRegistry registry{folder.path() / "class-registry.json"};

  // A failed assertion here leaves rt null, and the framework then skips the test body, so the
  // tests can use rt without checking it.
  void SetUp() override {
    auto opened = runtime::Runtime::open(kExample, folder.path() / "errors.jsonl", instruments);
    ASSERT_TRUE(opened.ok()) << opened.failure().description;
    rt = std::move(opened).value();
    registry.add_local_classes(rt->classes());
  }

  // Returns null after recording a failure, because a fatal assertion is not allowed in a function
  // that returns a value. Callers that dereference the result need a check of their own.
  host::DispatchPtr create(const char* id) {
    auto object = registry.create_object(id);
    EXPECT_TRUE(object.ok()) << id;
    return object.ok() ? object.value() : nullptr;
  }
};

TEST_F(RuntimeTest, every_child_prog_id_makes_a_new_control_of_its_type) {
  struct Child {
    const char* prog_id;
    const char* type_name;
  };
  const Child children[] = {
      {"ZerlaFußzeile.Fußzeile", "Fußzeile"},
      {"ZerlaHeader.Header", "Header"},
      {"VWSLanguageLib.VWSIndex", "VWSIndex"},
      {"VisiWinStudioLib.VWSVarServer", "VWSVarServer"},
      {"VW4AlarmInfoLib.VWAlarmInfo", "VWAlarmInfo"},
  };
  for (const Child& c : children) {
    SCOPED_TRACE(c.prog_id);
    auto first = create(c.prog_id);
    auto second = create(c.prog_id);
    ASSERT_TRUE(first && second);
    // The pointers are compared: a class that handed out one shared object would fail here.
    EXPECT_NE(first, second);
    EXPECT_EQ(first->type_name(), c.type_name);
  }
}

TEST_F(RuntimeTest, the_service_class_ids_give_the_one_shared_instance) {
  EXPECT_EQ(create(host::VariableService::kClassId), create(host::VariableService::kClassId));
  // Comparing with the runtime's own pointer shows that the shared object is the one the runtime
  // itself uses, not merely one the registry kept.
  EXPECT_EQ(create(host::VariableService::kClassId), rt->variable_service());
  EXPECT_EQ(create(host::AlarmService::kClassId), rt->alarm_service());
}

TEST_F(RuntimeTest, each_error_log_is_new_and_writes_to_the_configured_path) {
  auto first = create(host::ErrorLog::kClassId);
  auto second = create(host::ErrorLog::kClassId);
  EXPECT_NE(first, second);
  // Each proxy is a temporary around the same object, so the report and the closing reach one log
  // although two proxies are made.
  ASSERT_TRUE(host::ErrorLog(first).ErrMessage(6, "Overflow", "", "Timer_Timer", true).ok());
  ASSERT_TRUE(host::ErrorLog(first).CloseMe().ok());
  ASSERT_TRUE(
      host::ErrorLog(second).ErrMessage(9, "Subscript out of range", "", "PosObjekt", true).ok());
  // One line per report: two lines mean that the second log added to the file and did not replace
  // what the first had written.
  EXPECT_EQ(lines_of(folder.path() / "errors.jsonl").size(), 2u);
  ASSERT_EQ(rt->error_reports().all().size(), 2u);
  EXPECT_EQ(rt->error_reports().all()[1].procedure, "PosObjekt");
  // The runtime answers with the log created last, even though both have reported.
  EXPECT_EQ(rt->error_log(), second);
}

TEST_F(RuntimeTest, a_footer_answers_in_use_for_the_project_keys) {
  host::Footer footer(create("ZerlaFußzeile.Fußzeile"));
  EXPECT_TRUE(footer.HoleTasteBelegt(4).value());
  EXPECT_FALSE(footer.HoleTasteBelegt(6).value());
  // Creating the footer through the registry also makes it the one the runtime returns.
  EXPECT_EQ(rt->footer(), footer.object());
}

TEST_F(RuntimeTest, the_example_project_declares_every_variable_the_page_uses) {
  host::VariableService service(create(host::VariableService::kClassId));
  const char* names[] = {
      "parameter<.liniendisplay>",
      "Ch-1.intern<.aktuelle_maschine>",
      "parameter<.bde_manueller_stillstand>",
      "parameter<.maschinenanzahl>",
      "parameter<.maschinenbez_1>",
      "parameter<.maschinenbez_5>",
      "Ch-1.param_client<.hinter_detail>",
      "parameter<.aufloesung>",
      "Ch-1.param_client<.arabisch>",
      "Ch-1.int_linie<.li_a_bits>",
      "Ch-1.intern<.ocxname>",
      "Ch-1.intern<.hilfe_fehler>",
      "Ch-1.intern<.bildname>",
      "Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(service.ReadVariable(name).ok());
  }
  EXPECT_EQ(service.ReadVariable("parameter<.aufloesung>").value().to_integer().value(), 1280);
  EXPECT_TRUE(service.WriteVariable("Ch-1.intern<.ocxname>", "412_Corvane").ok());
  // Only the write is listed; the reads above leave no entry.
  ASSERT_EQ(rt->variable_writes().size(), 1u);
}

TEST_F(RuntimeTest, the_example_alarms_of_group_1120_show_on_no_key) {
  host::AlarmService service(create(host::AlarmService::kClassId));
  host::AlarmCounts counts;
  EXPECT_TRUE(service.QueryAlarms(1120, 0, counts).value());
  EXPECT_EQ(counts.yellow, 1);
  // A key stands for group 1100 plus its number, so key 4 covers 1104, and 1120 would need a key
  // 20 in the project's list.
  for (int key : rt->project().footer_in_use) EXPECT_NE(1100 + key, 1120);
}

TEST_F(RuntimeTest, the_language_can_be_switched_to_one_the_project_has_texts_for) {
  auto text =
      std::dynamic_pointer_cast<runtime::LanguageTextControl>(create("VWSLanguageLib.VWSIndex"));
  ASSERT_TRUE(host::put_by_name(text, "TextKey", "@412_Corvane.0").ok());
  // The text key is set before the switch, so the existing control has to give the new language's
  // text without being created again.
  ASSERT_TRUE(rt->set_language("en").ok());
  EXPECT_EQ(text->text(), "Line unit 4 - folding");
  EXPECT_FALSE(rt->set_language("fr").ok());
  // The refused switch to "fr" leaves the language chosen before it in force.
  EXPECT_EQ(rt->project().language, "en");
}

TEST_F(RuntimeTest, objects_keep_working_after_the_runtime_is_gone) {
  auto server = create("VisiWinStudioLib.VWSVarServer");
  ASSERT_TRUE(host::VariableServer(server).VariableName("parameter<.aufloesung>").ok());
  // From here only the objects' own references keep the followed variable readable, so a control
  // must not depend on the runtime being alive.
  rt.reset();
  EXPECT_EQ(host::VariableServer(server).Value().value(), host::Variant(int16_t{1280}));
}

TEST(RuntimeOpening, a_missing_project_fails) {
  framework::Instruments instruments;
  TemporaryFolder folder;
  auto opened = runtime::Runtime::open(folder.path(), {}, instruments);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.failure().number, host::errors::kFileNotFound);
}

}  // namespace
