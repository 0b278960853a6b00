// The built control library 412_Corvane.so, loaded as the panel loads it: its four entry
// points, its self-registration and its class object.

#include <dlfcn.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/class_factory.h"
#include "page/corvane.h"
#include "platform/class_registry.h"
#include "platform/container.h"
#include "platform/library_loader.h"
#include "platform/standin_platform.h"
#include "tests/platform/platform_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::ClassRegistry;
using platform::ControlLibrary;
using platform::LibraryClass;
using platform_test::other_page;
using platform_test::ScopedEnvironment;
using platform_test::TempDirectory;

const fs::path kLibrary = CORVANE_CONTROL_LIBRARY;

// The library with the registry of this user pointed at a file of the test's own.
class ControlLibraryTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here ends the setup and GoogleTest then skips the test body, so each test
  // may use library_ without checking it. The members below are built before SetUp runs, so the
  // environment variable is already set when the library is loaded.
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kLibrary)) << kLibrary << " is not built";
    auto loaded = ControlLibrary::load(kLibrary);
    ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
    library_ = loaded.value();
  }

  // Takes the value without a check, so it suits only tests whose registry file can be read.
  std::vector<LibraryClass> classes() { return registry_.library_classes().value(); }

  // The order of these members matters: file_ is built from directory_, and environment_ and
  // registry_ both take file_. Destruction runs in reverse, so library_ is let go while the
  // variable and the directory still exist.
  TempDirectory directory_;
  fs::path file_ = directory_ / "class-registry.json";
  ScopedEnvironment environment_{"CORVANE_CLASS_REGISTRY", file_.c_str()};
  ClassRegistry registry_{file_};
  std::shared_ptr<ControlLibrary> library_;
};

TEST_F(ControlLibraryTest, exports_its_four_entry_points_and_nothing_of_its_inside) {
  // RTLD_NOW resolves every symbol at once, so a library with an unresolved function reference
  // fails here and not at a later call.
  void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  for (const char* name :
       {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(handle, name), nullptr);
  }
  // page::Corvane::live_instances(), as the compiler names it: hidden in the library.
  EXPECT_EQ(dlsym(handle, "_ZN4page7Corvane14live_instancesEv"), nullptr);
  // Gives back only the reference this test took, since dlopen counts them.
  dlclose(handle);
}

TEST_F(ControlLibraryTest, registers_its_class_with_its_own_file_and_both_interfaces) {
  ASSERT_TRUE(library_->register_server());
  // The lookup goes through the test's own registry_, so it succeeds only if the library wrote to
  // the file named by the environment variable.
  auto found = registry_.find_library_class(page::kProgId);
  ASSERT_TRUE(found.ok());
  const LibraryClass expected{
      page::kClassId,
      page::kProgId,
      "Corvane",
      fs::weakly_canonical(kLibrary),
      {{"_Corvane", page::kDefaultInterfaceId}, {"__Corvane", page::kEventInterfaceId}}};
  EXPECT_EQ(found.value(), expected);
}

TEST_F(ControlLibraryTest, registering_twice_and_unregistering_leaves_the_registry_as_before) {
  // A class of another library goes in first, so the comparison at the end also shows that
  // unregistering removes nothing but its own entry.
  ASSERT_TRUE(registry_.register_library_class(other_page()));
  const auto before = classes();

  ASSERT_TRUE(library_->register_server());
  ASSERT_TRUE(library_->register_server());
  // One foreign entry plus one for this library: a second registration that added a duplicate
  // would give 3.
  EXPECT_EQ(classes().size(), 2u);
  ASSERT_TRUE(library_->unregister_server());
  EXPECT_EQ(classes(), before);
}

TEST_F(ControlLibraryTest, registration_into_a_broken_registry_fails_and_leaves_it_alone) {
  directory_.write("class-registry.json", "{ not json");
  auto registered = library_->register_server();
  ASSERT_FALSE(registered.ok());
  EXPECT_EQ(registered.failure().number, host::kSELFREG_E_CLASS);
  // The text must come back byte for byte, so a failed registration may not replace the file with
  // a fresh registry.
  EXPECT_EQ(platform_test::read_file(file_), "{ not json");
  EXPECT_EQ(library_->unregister_server().failure().number, host::kSELFREG_E_CLASS);
}

TEST_F(ControlLibraryTest, hands_out_one_class_object_for_its_class_id_in_any_case) {
  auto first = library_->class_object(page::kClassId);
  // A literal with lower-case hex digits, which must reach the same object as page::kClassId.
  auto second = library_->class_object("{5b0c2e41-7a3d-4f16-9c8e-412c0a7e0001}");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_NE(first.value(), nullptr);
  EXPECT_EQ(first.value(), second.value());
}

TEST_F(ControlLibraryTest, refuses_a_class_object_for_any_other_class) {
  // A well-formed id of no class here, the prog id where a class id belongs, and an empty string.
  for (const char* id : {"{00000000-0000-0000-0000-000000000000}", page::kProgId, ""}) {
    SCOPED_TRACE(id);
    auto refused = library_->class_object(id);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().number, host::kCLASS_E_CLASSNOTAVAILABLE);
  }
  // The raw entry point leaves the out-parameter null.
  void* handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr);
  auto get = reinterpret_cast<host::DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
  // The cast pointer is only a non-null marker and is never dereferenced. Starting from nullptr,
  // the check below would pass even if the entry point never wrote to it.
  host::ClassFactory* factory = reinterpret_cast<host::ClassFactory*>(this);
  EXPECT_EQ(get("{00000000-0000-0000-0000-000000000000}", &factory),
            host::kCLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
  // With no place to put the object the call fails even for the right class id, and with a
  // different number than for an unknown class.
  EXPECT_EQ(get(page::kClassId, nullptr), host::kE_FAIL);
  dlclose(handle);
}

TEST_F(ControlLibraryTest, the_registry_leads_from_the_prog_id_to_the_class_object) {
  ASSERT_TRUE(library_->register_server());
  // The prog id in lower case must still find the registered entry.
  auto loaded = platform::load_class(registry_, "x412_corvane.corvane");
  ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
  EXPECT_EQ(loaded.value().entry.class_id, page::kClassId);
  EXPECT_EQ(loaded.value().factory, library_->class_object(page::kClassId).value())
      << "the same loaded library, the same class object";

  auto unknown = platform::load_class(registry_, "X410_Kalander.Kalander");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.failure().number, 429);
}

TEST_F(ControlLibraryTest, the_platform_that_loads_the_class_takes_its_library_as_its_module) {
  ASSERT_TRUE(library_->register_server());
  framework::Instruments instruments;
  platform::StandInPlatform platform(registry_, instruments);
  auto loaded = platform.load_class(page::kProgId);
  ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
  EXPECT_EQ(platform.module_name().value(), "412_Corvane");
  // The journal is looked at after both load_class and module_name, so a size of 1 leaves no room
  // for an entry made by the loading.
  EXPECT_TRUE(instruments.journal.entries().size() == 1u) << "only the ModuleName call";
}

TEST_F(ControlLibraryTest, may_be_unloaded_only_while_no_page_lives) {
  framework::Instruments instruments;
  ClassRegistry no_children(directory_ / "empty-registry.json");
  platform::StandInPlatform platform(no_children, instruments);
  // This platform never loads the class through a registry, so it has to be told its module file
  // directly.
  platform.set_module_file(kLibrary);
  EXPECT_TRUE(library_->can_unload_now());
  {
    platform::Container container(platform, no_children, instruments);
    ASSERT_TRUE(container.create(*library_->class_object(page::kClassId).value()));
    EXPECT_FALSE(library_->can_unload_now());
    ASSERT_TRUE(container.destroy());
    // Checked while the container still exists: destroy() alone must end the page. The check after
    // the block shows that the container's destructor leaves the answer unchanged.
    EXPECT_TRUE(library_->can_unload_now());
  }
  EXPECT_TRUE(library_->can_unload_now());
}

TEST(ControlLibraryLoad, a_missing_file_fails_with_the_loaders_reason) {
  auto loaded = ControlLibrary::load("/nonexistent/412_Corvane.so");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.failure().number, 48);
  EXPECT_NE(loaded.failure().description.find("/nonexistent/412_Corvane.so"), std::string::npos);
  EXPECT_NE(loaded.failure().description.find("No such file"), std::string::npos)
      << loaded.failure().description;
}

TEST(ControlLibraryLoad, a_library_without_the_entry_points_fails_naming_the_first_missing) {
  Dl_info info{};
  // Asks the dynamic linker which file holds a gdk-pixbuf function, which gives the path of a real
  // library that loads but lacks the entry points. dladdr returns 0 on failure.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&gdk_pixbuf_new_from_file), &info), 0);
  auto loaded = ControlLibrary::load(info.dli_fname);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.failure().number, 453);
  EXPECT_NE(loaded.failure().description.find("DllRegisterServer"), std::string::npos)
      << loaded.failure().description;
  EXPECT_NE(loaded.failure().description.find("undefined symbol"), std::string::npos)
      << loaded.failure().description;
}

}  // namespace
