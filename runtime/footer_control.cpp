/*
 * Keeps the state of the footer keys and answers a page's access to it by member name. The
 * constructor binds each member to a handler built by indexed_put or indexed_get, and these look
 * the key up through key_of, which turns a bad number into a failure. C++ callers read through key
 * and press through click, on the same keys_ array.
 */
#include "runtime/footer_control.h"

#include <cassert>
#include <utility>

#include "runtime/arguments.h"

namespace runtime {

// The handler captures this, so it is good only while the control lives at the same address.
template <class T>
framework::MemberTableObject::Handler FooterControl::indexed_put(T FooterKey::*field) {
  return [this, field](host::InvokeKind kind,
                       std::span<host::Variant> args) -> host::Result<host::Variant> {
    if (kind != host::InvokeKind::PropertyPut) return host::member_not_supported(kTypeName);
    HOST_TRY(expect_arguments(args, 2));
    auto key = key_of(args[0]);
    if (!key) return key.failure();
    // With arguments 3 and a colour, the put writes keys_[2].colour.
    HOST_TRY(framework::put_converted(args[1], key.value()->*field));
    return host::Variant();
  };
}

FooterControl::FooterControl(framework::Instruments& instruments,
                             const std::vector<int>& keys_in_use)
    : PlacedControl(kTypeName, instruments) {
  for (int number : keys_in_use) {
    // The caller must keep to the range; footer_in_use holds project files to it.
    assert(number >= 1 && number <= kKeyCount);
    keys_[number - 1].in_use = true;
  }
  add_member("TasteAktiv", host::Footer::kTasteAktiv, indexed_put(&FooterKey::active));
  add_member("TasteParameter", host::Footer::kTasteParameter, indexed_put(&FooterKey::parameter));
  add_member("TasteFarbe", host::Footer::kTasteFarbe, indexed_put(&FooterKey::colour));
  add_member("TasteBild", host::Footer::kTasteBild, indexed_put(&FooterKey::picture));
  add_member("HoleTasteFarbe", host::Footer::kHoleTasteFarbe,
             indexed_get([](const FooterKey& k) { return host::Variant(k.colour); }));
  add_member("HoleTasteBelegt", host::Footer::kHoleTasteBelegt,
             indexed_get([](const FooterKey& k) { return host::Variant(k.in_use); }));
}

const FooterKey& FooterControl::key(int number) const {
  assert(number >= 1 && number <= kKeyCount);
  return keys_[number - 1];
}

host::Result<FooterKey*> FooterControl::key_of(const host::Variant& number) {
  auto n = number.to_integer();
  if (!n) return n.failure();
  if (n.value() < 1 || n.value() > kKeyCount) return host::subscript_out_of_range(kTypeName);
  // Points into the fixed array, so it stays valid as long as the control.
  return &keys_[n.value() - 1];
}

framework::MemberTableObject::Handler FooterControl::indexed_get(
    std::function<host::Variant(const FooterKey&)> get) {
  return [this, get = std::move(get)](
             host::InvokeKind kind, std::span<host::Variant> args) -> host::Result<host::Variant> {
    // Only a put is refused; every other kind of call reads the key.
    if (kind == host::InvokeKind::PropertyPut) return host::member_not_supported(kTypeName);
    HOST_TRY(expect_arguments(args, 1));
    auto key = key_of(args[0]);
    if (!key) return key.failure();
    return get(*key.value());
  };
}

bool FooterControl::click(int number, bool force) {
  if (number < 1 || number > kKeyCount) return false;
  if (!keys_[number - 1].active && !force) return false;
  // The cast makes the argument an Integer, as the event declares it.
  host::Variant args[] = {static_cast<int16_t>(number)};
  raise("TasteClick", args);
  return true;
}

}  // namespace runtime
