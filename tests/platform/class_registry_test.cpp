/*
 * Checks a registry that keeps library classes in a JSON file and pairs local classes with
 * factories. Registrations are read back through the registry or as raw JSON, and a file that
 * cannot be understood must fail with its content left alone. Local classes go through
 * create_object, which runs their factory and refuses a class known just from the file. The
 * default file path is worked out from environment variables. Each fixture builds its registry
 * path from its own directory_, so that member has to be declared first.
 */
#include "platform/class_registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/instruments.h"
#include "framework/member_table_object.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistry;
using platform::LibraryClass;
using platform_test::other_page;
using platform_test::read_file;
using platform_test::ScopedEnvironment;
using platform_test::TempDirectory;

// The ids and names are fixed and the library path varies, so a test can register the same class
// twice and tell by the path which entry was kept.
LibraryClass corvane(const fs::path& library = "/opt/panel/412_Corvane.so") {
  return {"{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0001}",
          "X412_Corvane.Corvane",
          "Corvane",
          library,
          {{"_Corvane", "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0002}"},
           {"__Corvane", "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0003}"}}};
}

class ClassRegistryTest : public ::testing::Test {
 protected:
  TempDirectory directory_;
  // The fixture does not create the registry folder, so the first registration has to make the
  // parent folder as well as the file.
  fs::path file_ = directory_ / "registry" / "class-registry.json";
  ClassRegistry registry_{file_};

  // Asks the registry again at each call, so a result reflects the registrations made up to then.
  // A failed read is recorded as a test failure and gives an empty list, which keeps value() from
  // being called on a failure.
  std::vector<LibraryClass> classes() {
    auto read = registry_.library_classes();
    EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.failure().description);
    return read.ok() ? read.value() : std::vector<LibraryClass>{};
  }
};

TEST_F(ClassRegistryTest, a_missing_file_reads_as_an_empty_registry) {
  EXPECT_TRUE(classes().empty());
  // A class that is not found gives 429, even when the file is missing; 321 is kept for a file
  // that exists but cannot be read as a registry.
  EXPECT_EQ(registry_.find_library_class("X412_Corvane.Corvane").failure().number, 429);
}

TEST_F(ClassRegistryTest, registered_classes_read_back_as_they_were_written) {
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  ASSERT_TRUE(registry_.register_library_class(corvane()));

  EXPECT_EQ(classes(), (std::vector<LibraryClass>{other_page(), corvane()}));
  // A second registry on the same file sees the same classes.
  EXPECT_EQ(ClassRegistry(file_).library_classes().value(), classes());
}

TEST_F(ClassRegistryTest, a_class_is_found_by_class_id_or_prog_id_whatever_their_case) {
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  for (const char* name :
       {"X412_Corvane.Corvane", "x412_corvane.CORVANE", "{5b0c2e41-7a3d-4f16-9c8e-412c0a7e0001}"}) {
    SCOPED_TRACE(name);
    auto found = registry_.find_library_class(name);
    ASSERT_TRUE(found.ok());
    // The whole entry is compared, so a lookup in another case still returns the ids in the
    // spelling they were registered with.
    EXPECT_EQ(found.value(), corvane());
  }
}

TEST_F(ClassRegistryTest, registering_twice_and_unregistering_leaves_the_other_classes_as_before) {
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  // Taken while the other class stands alone, so the comparison at the end shows that adding,
  // replacing and removing a class left this entry untouched.
  const auto before = classes();

  ASSERT_TRUE(registry_.register_library_class(corvane()));
  ASSERT_TRUE(registry_.register_library_class(corvane("/elsewhere/412_Corvane.so")));
  ASSERT_EQ(classes().size(), 2u) << "the second registration replaces the first";
  EXPECT_EQ(classes()[1].library, "/elsewhere/412_Corvane.so");

  ASSERT_TRUE(registry_.unregister_library_class(corvane().class_id));
  EXPECT_EQ(classes(), before);
}

TEST_F(ClassRegistryTest, registering_again_keeps_the_place_of_the_class_in_the_file) {
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  ASSERT_TRUE(registry_.register_library_class(corvane("/new/412_Corvane.so")));
  auto read = classes();
  ASSERT_EQ(read.size(), 2u);
  // The new path appears at index 0, where the class was first registered. Removing the old entry
  // and appending the new one would have put it at index 1.
  EXPECT_EQ(read[0].library, "/new/412_Corvane.so");
  EXPECT_EQ(read[1], other_page());
}

TEST_F(ClassRegistryTest, a_new_class_id_under_a_registered_prog_id_replaces_the_stale_entry) {
  LibraryClass stale = corvane();
  // Differs from the later registration in its class id alone. Both entries answer to the same
  // ProgID, so keeping the two would leave a lookup by ProgID ambiguous.
  stale.class_id = "{00000000-0000-0000-0000-000000000412}";
  ASSERT_TRUE(registry_.register_library_class(stale));
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  EXPECT_EQ(classes(), std::vector<LibraryClass>{corvane()});
}

TEST_F(ClassRegistryTest, unregistering_removes_only_the_entry_of_that_class_id) {
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  // The ProgID alone does not name an entry to remove.
  ASSERT_TRUE(registry_.unregister_library_class("X410_Kalander.Kalander"));
  // The call before this one succeeds although it removes nothing. Here the class id is in lower
  // case and still matches the entry stored in upper case.
  ASSERT_TRUE(registry_.unregister_library_class("{5b0c2e41-7a3d-4f16-9c8e-412c0a7e0001}"));
  EXPECT_EQ(classes(), std::vector<LibraryClass>{other_page()});
}

TEST_F(ClassRegistryTest, unregistering_a_class_that_is_not_there_writes_no_file) {
  // Removing an absent class counts as success, and because nothing changed there is no reason to
  // write an empty registry.
  ASSERT_TRUE(registry_.unregister_library_class(corvane().class_id));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(ClassRegistryTest, the_file_is_replaced_whole_and_no_temporary_file_is_left_behind) {
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  std::vector<fs::path> files;
  // Lists the folder after two writes, so a temporary file left by either of them would show up
  // beside the registry.
  for (const auto& entry : fs::directory_iterator(file_.parent_path()))
    files.push_back(entry.path());
  EXPECT_EQ(files, std::vector<fs::path>{file_});
}

TEST_F(ClassRegistryTest, the_file_keeps_the_documented_layout) {
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  // Parses the raw file instead of asking the registry, which would accept its own renamed keys. A
  // missing key makes at() throw, which fails the test.
  auto json = nlohmann::json::parse(read_file(file_));
  const auto& entry = json.at("classes").at(0);
  EXPECT_EQ(entry.at("class_id"), "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0001}");
  EXPECT_EQ(entry.at("prog_id"), "X412_Corvane.Corvane");
  EXPECT_EQ(entry.at("class_name"), "Corvane");
  EXPECT_EQ(entry.at("library"), "/opt/panel/412_Corvane.so");
  // Index 1 holds the second interface of the sample, so the order of the interfaces is part of
  // the layout.
  EXPECT_EQ(entry.at("interfaces").at(1).at("name"), "__Corvane");
  EXPECT_EQ(entry.at("interfaces").at(1).at("id"), "{5B0C2E41-7A3D-4F16-9C8E-412C0A7E0003}");
}

TEST_F(ClassRegistryTest, a_file_that_is_not_a_registry_fails_clearly_and_is_never_overwritten) {
  struct Case {
    const char* name;
    const char* content;
  };
  // The first three break the JSON or its outermost type, the others break the shape inside. An
  // entry may leave out its interfaces, but an interface that is listed needs its id.
  const Case cases[] = {
      {"not JSON", "{\"classes\": [ {\"class_id\": "},
      {"empty", ""},
      {"an array", "[]"},
      {"classes not an array", "{\"classes\": {}}"},
      {"an entry without its library",
       "{\"classes\": [{\"class_id\": \"{1}\", \"prog_id\": \"A.B\", \"class_name\": \"B\"}]}"},
      {"a number for a name",
       "{\"classes\": [{\"class_id\": 1, \"prog_id\": \"A.B\", \"class_name\": \"B\", "
       "\"library\": \"/x.so\"}]}"},
      {"an interface without its id",
       "{\"classes\": [{\"class_id\": \"{1}\", \"prog_id\": \"A.B\", \"class_name\": \"B\", "
       "\"library\": \"/x.so\", \"interfaces\": [{\"name\": \"_B\"}]}]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = directory_.write("bad.json", c.content);
    // A registry made anew for each case carries nothing over from the content tried before.
    ClassRegistry registry(file);

    auto read = registry.library_classes();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().number, 321);
    EXPECT_NE(read.failure().description.find(file.string()), std::string::npos)
        << read.failure().description;

    // Registering and unregistering both build on the present content, so they have to stop at a
    // failed read. Going on as if the registry were empty would wipe out a file that someone may
    // still be able to repair.
    EXPECT_FALSE(registry.register_library_class(corvane()).ok());
    EXPECT_FALSE(registry.unregister_library_class(corvane().class_id).ok());
    EXPECT_FALSE(registry.find_library_class(corvane().prog_id).ok());
    // Compared after all the calls, so a write by any of them would show.
    EXPECT_EQ(read_file(file), c.content);
  }
}

TEST_F(ClassRegistryTest, a_registry_that_is_a_folder_or_too_large_fails_naming_it) {
  fs::create_directories(directory_ / "a-folder");
  // 4 * 1024 * 1024 + 1 gives 4194305 bytes, one more than 4 MiB.
  fs::path huge = directory_.write("huge.json", std::string(4 * 1024 * 1024 + 1, ' '));
  for (const fs::path& file : {directory_ / "a-folder", huge}) {
    SCOPED_TRACE(file.string());
    ClassRegistry registry(file);
    auto read = registry.library_classes();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.failure().number, 321);
    EXPECT_NE(read.failure().description.find(file.generic_string()), std::string::npos)
        << read.failure().description;
    EXPECT_FALSE(registry.register_library_class(corvane()).ok());
  }
}

TEST_F(ClassRegistryTest, a_link_stays_a_link_and_its_target_holds_the_registry) {
  fs::create_directories(directory_ / "real");
  fs::path link = directory_ / "link.json";
  // The link text is relative, so it resolves against the folder of the link. Its target does not
  // exist yet, and the first registration has to create it through the link.
  fs::create_symlink("real/class-registry.json", link);
  ClassRegistry registry(link);
  ASSERT_TRUE(registry.register_library_class(corvane()));
  ASSERT_TRUE(registry.register_library_class(other_page()));
  // Renaming a new file onto the path of the link would replace the link itself, and the real file
  // would then miss the entries.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ClassRegistry(directory_ / "real" / "class-registry.json").library_classes().value(),
            (std::vector<LibraryClass>{corvane(), other_page()}));
}

TEST_F(ClassRegistryTest, a_library_path_that_is_no_utf8_reads_back_as_its_bytes) {
  // The byte FC cannot occur in UTF-8. The literal is split after it because the f that follows is
  // a hex digit and would be taken into the escape.
  const LibraryClass latin1 = corvane("/opt/Pr\xFC" "fstand/412_Corvane.so");
  ASSERT_TRUE(registry_.register_library_class(latin1));
  EXPECT_EQ(classes(), std::vector<LibraryClass>{latin1});
  // JSON text has to be UTF-8, so the library key holds the path with U+FFFD in place of the bad
  // byte. That form cannot be turned back, which is why library_bytes is written next to it.
  auto document = nlohmann::json::parse(read_file(file_));
  EXPECT_EQ(document["classes"][0]["library"],
            "/opt/Pr\xEF\xBF\xBD"
            "fstand/412_Corvane.so");
  EXPECT_EQ(document["classes"][0]["library_bytes"],
            "2f6f70742f5072fc667374616e642f3431325f436f7276616e652e736f");
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  // A path that is valid UTF-8 is exact as it stands and gets no second key.
  EXPECT_FALSE(nlohmann::json::parse(read_file(file_))["classes"][1].contains("library_bytes"));
}

TEST_F(ClassRegistryTest, a_file_that_cannot_be_written_fails_naming_the_file) {
  // An ordinary file where a folder is needed makes creation fail for any user, whereas permission
  // bits would not stop an administrator.
  fs::path blocker = directory_.write("not-a-directory", "x");
  ClassRegistry registry(blocker / "class-registry.json");
  auto written = registry.register_library_class(corvane());
  ASSERT_FALSE(written.ok());
  // A failed write has its own number, 75, apart from the 321 of a registry that cannot be read.
  EXPECT_EQ(written.failure().number, 75);
  EXPECT_NE(written.failure().description.find("not-a-directory"), std::string::npos);
}

TEST_F(ClassRegistryTest, entries_the_registry_does_not_know_survive_a_rewrite) {
  directory_.write("with-extra.json",
                   R"({"comment": "kept", "classes": [{"class_id": "{1}", "prog_id": "A.B",
                       "class_name": "B", "library": "/x.so", "vendor": "Zerla"}]})");
  ClassRegistry registry(directory_ / "with-extra.json");
  // Adding and then removing a class rewrites the file twice. Both rewrites have to carry over the
  // unknown key at the top and the one inside the entry.
  ASSERT_TRUE(registry.register_library_class(corvane()));
  ASSERT_TRUE(registry.unregister_library_class(corvane().class_id));
  auto json = nlohmann::json::parse(read_file(directory_ / "with-extra.json"));
  EXPECT_EQ(json.at("comment"), "kept");
  EXPECT_EQ(json.at("classes").at(0).at("vendor"), "Zerla");
}

TEST(ClassRegistryDefaultFile, comes_from_the_environment_in_its_order_of_preference) {
  // A null pointer stands for a variable that is not set, in contrast to an empty string, which
  // the table also tries and expects to be treated alike.
  struct Case {
    const char* name;
    const char* registry;
    const char* data_home;
    const char* home;
    fs::path expected;
  };
  const Case cases[] = {
      {"registry variable first", "/tmp/r.json", "/data", "/home/op", "/tmp/r.json"},
      {"then the data home", nullptr, "/data", "/home/op", "/data/corvane/class-registry.json"},
      {"an empty registry variable counts as unset", "", "/data", "/home/op",
       "/data/corvane/class-registry.json"},
      {"then the home directory", nullptr, nullptr, "/home/op",
       "/home/op/.local/share/corvane/class-registry.json"},
      {"an empty data home counts as unset", nullptr, "", "/home/op",
       "/home/op/.local/share/corvane/class-registry.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three variables are given in each round, so the values of the machine running the test
    // have no influence on the result.
    ScopedEnvironment registry("CORVANE_CLASS_REGISTRY", c.registry);
    ScopedEnvironment data("XDG_DATA_HOME", c.data_home);
    ScopedEnvironment home("HOME", c.home);
    EXPECT_EQ(ClassRegistry::default_file(), c.expected);
  }
}

// A local object that knows which factory made it.
class Made : public framework::MemberTableObject {
 public:
  // The given type becomes the object's type_name(), by which the tests recognise the factory that
  // ran.
  Made(std::string type, framework::Instruments& instruments)
      : MemberTableObject(std::move(type), "Made", instruments) {}
};

class LocalClassesTest : public ::testing::Test {
 protected:
  TempDirectory directory_;
  framework::Instruments instruments_;
  ClassRegistry registry_{directory_ / "class-registry.json"};

  // Returns a factory that makes a new object at each call. It copies the type, because the lambda
  // outlives the argument, but reaches instruments_ through this, so it must not be called after
  // the fixture is gone.
  ClassRegistry::ObjectFactory making(const std::string& type) {
    return [this, type]() -> host::Result<host::DispatchPtr> {
      return host::DispatchPtr(std::make_shared<Made>(type, instruments_));
    };
  }
};

TEST_F(LocalClassesTest, an_object_is_created_by_class_id_or_prog_id_whatever_their_case) {
  registry_.add_local_class("{AAAA0000-0000-0000-0000-00000000000A}", "ZerlaHeader.Header",
                            making("Header"));
  registry_.add_local_class("{BBBB0000-0000-0000-0000-00000000000B}", "ZerlaFußzeile.Fußzeile",
                            making("Fußzeile"));
  struct Case {
    const char* asked;
    const char* type;
  };
  // The ß is spelled alike in both forms, so just ASCII letters change their case and the bytes of
  // the ß have to pass through the comparison unchanged.
  for (const Case& c : {Case{"ZerlaHeader.Header", "Header"}, Case{"zerlaheader.HEADER", "Header"},
                        Case{"{aaaa0000-0000-0000-0000-00000000000a}", "Header"},
                        Case{"ZERLAFUßZEILE.FUßZEILE", "Fußzeile"}}) {
    SCOPED_TRACE(c.asked);
    auto made = registry_.create_object(c.asked);
    ASSERT_TRUE(made.ok());
    ASSERT_NE(made.value(), nullptr);
    EXPECT_EQ(made.value()->type_name(), c.type);
  }
}

TEST_F(LocalClassesTest, each_creation_makes_a_new_object) {
  registry_.add_local_class("{A}", "Zerla.Header", making("Header"));
  // Both results live until the end of the statement, so two objects cannot share an address by
  // one being freed before the other is made.
  EXPECT_NE(registry_.create_object("Zerla.Header").value(),
            registry_.create_object("Zerla.Header").value());
}

TEST_F(LocalClassesTest, a_class_added_again_replaces_the_earlier_one) {
  registry_.add_local_class("{A}", "Zerla.Header", making("Old"));
  registry_.add_local_class("{A}", "Zerla.Header", making("New"));
  EXPECT_EQ(registry_.create_object("{A}").value()->type_name(), "New");
}

TEST_F(LocalClassesTest, an_unknown_class_or_a_library_class_cannot_be_created) {
  registry_.add_local_class("{A}", "Zerla.Header", making("Header"));
  ASSERT_TRUE(registry_.register_library_class(corvane()));
  // The last name is registered in the file and could be found there, but it has no factory here,
  // so it fails in the same way as an unknown name.
  for (const char* asked : {"Zerla.Footer", "", "X412_Corvane.Corvane"}) {
    SCOPED_TRACE(asked);
    auto made = registry_.create_object(asked);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.failure().number, 429);
    EXPECT_EQ(made.failure().description, "ActiveX component can't create object");
  }
}

TEST_F(LocalClassesTest, a_factory_that_fails_passes_its_failure_on) {
  registry_.add_local_class("{A}", "Zerla.Header", []() -> host::Result<host::DispatchPtr> {
    return host::Failure{7, "Out of memory", "Header"};
  });
  // Number, description and source arrive as the factory gave them, not turned into the general
  // 429.
  EXPECT_EQ(registry_.create_object("Zerla.Header").failure(),
            (host::Failure{7, "Out of memory", "Header"}));
}

}  // namespace
