// The page as the panel gets it: from the built control library, registered in the class
// registry, found by its ProgID and created in a container with the runtime's classes.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/class_factory.h"
#include "page/corvane.h"
#include "platform/class_registry.h"
#include "platform/library_loader.h"
#include "tests/page/page_fixture.h"

namespace {

namespace fs = std::filesystem;
using page_testing::PageTest;
using page_testing::standard_variables;

// Takes the built control library through its use on a panel: loading, registering, lookup by
// ProgID, creation of the page through the returned factory, running and destruction. The fixture
// points an environment variable at a registry file in its own folder, so what the library writes
// on registering is what the host reads when it looks the class up. Registration therefore has to
// come before load_class, and load_class before create_page_from. Further tests ask the library
// whether it may be unloaded, repeat registration and removal, and look the class up without
// registering it.
const fs::path kLibrary = CORVANE_CONTROL_LIBRARY;
constexpr int32_t kRed = 0x0000FF;

// Points the class registry of this user at another file while it lives.
class RegistryOfThisUser {
 public:
  explicit RegistryOfThisUser(const fs::path& file) {
    // The value is copied into a string before setenv runs, because the pointer from getenv need
    // not stay valid once the environment changes. An unset variable leaves saved_ empty, while
    // one set to "" is saved as "", so the destructor can restore either state exactly.
    if (const char* value = std::getenv(kVariable)) saved_ = value;
    setenv(kVariable, file.c_str(), 1);
  }
  ~RegistryOfThisUser() {
    if (saved_) {
      setenv(kVariable, saved_->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  RegistryOfThisUser(const RegistryOfThisUser&) = delete;
  RegistryOfThisUser& operator=(const RegistryOfThisUser&) = delete;

 private:
  static constexpr const char* kVariable = "CORVANE_CLASS_REGISTRY";
  std::optional<std::string> saved_;
};

// The library's DllCanUnloadNow, called as the platform calls it.
class UnloadQuestion {
 public:
  UnloadQuestion() : handle_(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    // If dlopen or dlsym fails, entry_ keeps its null initializer and found() is false.
    if (handle_) {
      entry_ = reinterpret_cast<host::DllCanUnloadNowFn>(dlsym(handle_, "DllCanUnloadNow"));
    }
  }
  ~UnloadQuestion() {
    if (handle_) dlclose(handle_);
  }
  UnloadQuestion(const UnloadQuestion&) = delete;
  UnloadQuestion& operator=(const UnloadQuestion&) = delete;

  bool found() const { return entry_ != nullptr; }
  // Needs found() to be true, because the call goes straight through the pointer.
  int32_t operator()() const { return entry_(); }

 private:
  void* handle_;
  host::DllCanUnloadNowFn entry_ = nullptr;
};

// An entry with its own ids and ProgID, to show that registering and unregistering the page leaves
// its neighbours alone.
platform::LibraryClass another_page() {
  return {"{0A0B0C0D-1111-2222-3333-444455556666}",
          "X410_Kalander.Kalander",
          "Kalander",
          "/opt/panel/410_Kalander.so",
          {{"_Kalander", "{0A0B0C0D-1111-2222-3333-444455556667}"}}};
}

class Library : public PageTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so the tests can use library_
    // without checking it.
    ASSERT_TRUE(fs::exists(kLibrary)) << kLibrary << " is not built";
    auto loaded = platform::ControlLibrary::load(kLibrary);
    ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
    library_ = loaded.value();
  }

  // The registry file that the fixture's host reads.
  fs::path registry_file() const { return folder() / "class-registry.json"; }
  std::vector<platform::LibraryClass> registered() {
    auto classes = platform::ClassRegistry(registry_file()).library_classes();
    EXPECT_TRUE(classes.ok()) << classes.failure().description;
    // ASSERT macros return void and cannot stand in this function, so a failed read is recorded by
    // EXPECT and the caller goes on with an empty list.
    return classes.ok() ? classes.value() : std::vector<platform::LibraryClass>{};
  }

  // Initialised after the PageTest base, whose folder() it needs, and before SetUp loads the
  // library. It is declared ahead of library_, so the variable is restored after library_ has been
  // released.
  RegistryOfThisUser registry_of_this_user_{registry_file()};
  std::shared_ptr<platform::ControlLibrary> library_;
};

TEST_F(Library, the_registered_page_is_found_by_its_prog_id_and_runs_its_whole_life) {
  write_runtime(
      standard_variables(),
      "\n  - {id: 7, group: 1104, class: 1, colour: red, text: \"Motor\", active: false}\n");
  write_settings("[Project]\nCam1=0\n[Machine1]\nF4=TRUE\n[Footer]\nF4=Footer\\F4.gif\n");
  ASSERT_TRUE(library_->register_server());
  start_host();

  auto loaded = host_platform().load_class("X412_Corvane.Corvane");
  ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
  EXPECT_EQ(loaded.value().entry.class_id, page::kClassId);
  // The entry holds the canonical path, so the build's path is brought to the same form before
  // comparing.
  EXPECT_EQ(loaded.value().entry.library, fs::weakly_canonical(kLibrary));
  EXPECT_EQ(host_platform().module_file(), fs::weakly_canonical(kLibrary));

  create_page_from(*loaded.value().factory);
  EXPECT_EQ(runtime().variables().read("Ch-1.intern<.ocxname>").value(),
            host::Variant("412_Corvane"));
  EXPECT_EQ(key(1).parameter, 10000);
  EXPECT_EQ(surface().width(), 19200);

  ASSERT_TRUE(container().show());
  EXPECT_TRUE(key(4).active);
  EXPECT_EQ(key(4).picture, "Footer\\F4.gif");
  EXPECT_EQ(key(4).parameter, 1104);
  EXPECT_TRUE(key(11).active);
  EXPECT_EQ(key(3).picture, "Standard\\F_FollowUpMalFunction_1280.gif");
  EXPECT_NE(key(4).colour, kRed);

  // Raising the alarm does not recolour the key by itself; the tick that follows does.
  ASSERT_TRUE(runtime().alarms().raise(7));
  auto ticked = container().tick();
  ASSERT_TRUE(ticked.ok());
  EXPECT_TRUE(ticked.value());
  EXPECT_EQ(key(4).colour, kRed);
  EXPECT_TRUE(key(3).active);

  // Taken before destroy() so that the timer's final state can still be read afterwards.
  auto timer_child = container().timer();
  ASSERT_TRUE(container().destroy());
  EXPECT_FALSE(timer_child->enabled());
  EXPECT_TRUE(reports().empty()) << reports().front().procedure << ": "
                                 << reports().front().description;
}

TEST_F(Library, may_not_be_unloaded_while_a_page_of_it_lives) {
  UnloadQuestion can_unload_now;
  ASSERT_TRUE(can_unload_now.found());
  ASSERT_TRUE(library_->register_server());
  start_host();
  auto loaded = host_platform().load_class(page::kProgId);
  ASSERT_TRUE(loaded.ok()) << loaded.failure().description;
  // The factory held in `loaded` does not count as use: the answer is kS_OK before the page exists
  // and again after its destruction, with `loaded` alive both times.
  EXPECT_EQ(can_unload_now(), host::kS_OK);

  create_page_from(*loaded.value().factory);
  EXPECT_EQ(can_unload_now(), host::kS_FALSE);
  ASSERT_TRUE(container().show());
  EXPECT_EQ(can_unload_now(), host::kS_FALSE);

  ASSERT_TRUE(container().destroy());
  EXPECT_EQ(can_unload_now(), host::kS_OK);
}

TEST_F(Library, registering_twice_and_unregistering_leaves_the_registry_as_it_was) {
  for (bool with_another_class : {false, true}) {
    SCOPED_TRACE(with_another_class ? "with another class" : "empty registry");
    // Both passes use the same folder, so each starts by removing the file. The first pass then
    // also shows that a missing file reads as an empty list and not as a failure.
    fs::remove(registry_file());
    if (with_another_class) {
      ASSERT_TRUE(platform::ClassRegistry(registry_file()).register_library_class(another_page()));
    }
    const auto before = registered();

    ASSERT_TRUE(library_->register_server());
    ASSERT_TRUE(library_->register_server());
    const auto during = registered();
    // Two registrations add one entry: 0 classes become 1 in the first pass, and 1 becomes 2 in
    // the second.
    EXPECT_EQ(during.size(), before.size() + 1);
    EXPECT_EQ(std::count_if(during.begin(), during.end(),
                            [](const auto& c) { return c.prog_id == page::kProgId; }),
              1);

    ASSERT_TRUE(library_->unregister_server());
    EXPECT_EQ(registered(), before);
    ASSERT_TRUE(library_->unregister_server()) << "unregistering an absent class is no failure";
    EXPECT_EQ(registered(), before);
  }
}

TEST_F(Library, an_unregistered_page_cannot_be_created) {
  // SetUp has loaded the library, but loading alone registers nothing, so the lookup fails.
  start_host();
  auto loaded = host_platform().load_class("X412_Corvane.Corvane");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.failure().number, 429);
}

}  // namespace
