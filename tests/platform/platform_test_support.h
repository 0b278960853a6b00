#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ostream>
#include <string>

#include "host/variant.h"
#include "platform/class_registry.h"
#include "tests/support/temp_directory.h"

namespace host {
// Variants print in their readable form in failure messages.
inline void PrintTo(const Variant& value, std::ostream* out) {
  *out << describe(value);
}
}  // namespace host

namespace platform_test {

using test_support::read_file;
using test_support::TempDirectory;

// The class of another page kept in the same registry: what is done to our class must leave
// it as it is.
inline platform::LibraryClass other_page() {
  return {"{11111111-2222-3333-4444-555555555555}",
          "X410_Kalander.Kalander",
          "Kalander",
          "/opt/panel/410_Kalander.so",
          {{"_Kalander", "{11111111-2222-3333-4444-555555555556}"}}};
}

// Sets (or, given null, unsets) an environment variable for the life of the object and
// restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

}  // namespace platform_test
