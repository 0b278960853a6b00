#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/footer.h"
#include "runtime/placed_control.h"

namespace runtime {

// One key of the footer bar.
struct FooterKey {
  bool active = false;
  int16_t parameter = 0;
  int32_t colour = 0xC0C0C0;  // grey
  std::string picture;
  bool in_use = false;  // what HoleTasteBelegt answers
};

// The maker's footer key bar: eleven keys, numbered 1 to 11, with the members of
// host::Footer. Puts take the key first and the value last; a key outside 1 to 11 fails
// with 9 (Subscript out of range), a value that does not convert with the conversion's
// failure, and nothing changes then.
class FooterControl : public PlacedControl {
 public:
  static constexpr const char* kProgId = "ZerlaFußzeile.Fußzeile";
  static constexpr const char* kClassId = "{86CE5BD0-0017-4842-901F-04E3F877C0AD}";
  static constexpr const char* kTypeName = "Fußzeile";
  static constexpr int kKeyCount = 11;

  // Takes the keys that are in use (1 to 11).
  FooterControl(framework::Instruments& instruments, const std::vector<int>& keys_in_use);

  // Takes a key number 1 to 11.
  const FooterKey& key(int number) const;

  // The operator presses `number`: raises TasteClick(Taste Integer) when the key is active,
  // or regardless with `force`. Returns whether it was raised; never for a key outside
  // 1 to 11.
  // Notes: we assume the real bar raises nothing for an inactive key.
  bool click(int number, bool force = false);

 private:
  host::Result<FooterKey*> key_of(const host::Variant& number);
  // A put of one key's field, converted to the field's type.
  template <class T>
  Handler indexed_put(T FooterKey::*field);
  Handler indexed_get(std::function<host::Variant(const FooterKey&)> get);

  std::array<FooterKey, kKeyCount> keys_;
};

}  // namespace runtime
