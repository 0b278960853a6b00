/*
 * Holds the state of a set of numbered keys that the page sets and reads by key number, and raises
 * an event when one is clicked. The constructor describes each member by a small function for a
 * single key; indexed_put() and indexed_get() wrap it in the shared checks of call kind, argument
 * count and key number. Keys count from 1 for callers and from 0 in the array. The active flag
 * that the page puts decides whether click() raises the event.
 */
#include "runtime/footer.h"

#include <cassert>
#include <utility>

#include "runtime/arguments.h"

namespace runtime {

FooterControl::FooterControl(platform::Instruments& instruments,
                             const std::vector<int>& keys_in_use)
    : PlacedControl(kTypeName, instruments) {
  for (int number : keys_in_use) {
    // The caller must pass numbers from 1 to kKeyCount, since they index the array directly.
    assert(number >= 1 && number <= kKeyCount);
    keys_[number - 1].in_use = true;
  }
  // This setter and the three after it convert first and assign only on success, so a value that
  // does not convert leaves the key as it was.
  add_member("TasteAktiv", host::Footer::kTasteAktiv,
             indexed_put([](FooterKey& k, const host::Variant& v) -> host::Status {
               auto on = v.to_bool();
               if (!on) return on.failure();
               k.active = on.value();
               return {};
             }));
  add_member("TasteParameter", host::Footer::kTasteParameter,
             indexed_put([](FooterKey& k, const host::Variant& v) -> host::Status {
               auto parameter = v.to_integer();
               if (!parameter) return parameter.failure();
               k.parameter = parameter.value();
               return {};
             }));
  add_member("TasteFarbe", host::Footer::kTasteFarbe,
             indexed_put([](FooterKey& k, const host::Variant& v) -> host::Status {
               auto colour = v.to_long();
               if (!colour) return colour.failure();
               k.colour = colour.value();
               return {};
             }));
  add_member("TasteBild", host::Footer::kTasteBild,
             indexed_put([](FooterKey& k, const host::Variant& v) -> host::Status {
               auto picture = v.to_string();
               if (!picture) return picture.failure();
               k.picture = picture.value();
               return {};
             }));
  add_member("HoleTasteFarbe", host::Footer::kHoleTasteFarbe,
             indexed_get([](const FooterKey& k) { return host::Variant(k.colour); }));
  add_member("HoleTasteBelegt", host::Footer::kHoleTasteBelegt,
             indexed_get([](const FooterKey& k) { return host::Variant(k.in_use); }));
}

const FooterKey& FooterControl::key(int number) const {
  assert(number >= 1 && number <= kKeyCount);
  return keys_[number - 1];
}

// Key numbers from the page are checked here: 1 leads to keys_[0], while 0 and kKeyCount + 1 fail.
// The pointer leads into this control's own array, so a put through it changes the key itself.
host::Result<FooterKey*> FooterControl::key_of(const host::Variant& number) {
  auto n = number.to_integer();
  if (!n) return n.failure();
  if (n.value() < 1 || n.value() > kKeyCount) return host::subscript_out_of_range(kTypeName);
  return &keys_[n.value() - 1];
}

platform::StandInObject::Handler FooterControl::indexed_put(
    std::function<host::Status(FooterKey&, const host::Variant&)> set) {
  // The handler owns `set`, because it is called long after this function has returned. It also
  // captures this control and must not outlive it.
  return [this, set = std::move(set)](
             host::InvokeKind kind, std::span<host::Variant> args) -> host::Result<host::Variant> {
    if (kind != host::InvokeKind::PropertyPut) return host::member_not_supported(kTypeName);
    // The key number comes first and the new value second: putting colour c on key 3 arrives as 3,
    // c.
    HOST_TRY(expect_arguments(args, 2));
    auto key = key_of(args[0]);
    if (!key) return key.failure();
    HOST_TRY(set(*key.value(), args[1]));
    return host::Variant();
  };
}

platform::StandInObject::Handler FooterControl::indexed_get(
    std::function<host::Variant(const FooterKey&)> get) {
  return [this, get = std::move(get)](
             host::InvokeKind kind, std::span<host::Variant> args) -> host::Result<host::Variant> {
    // Only a put is refused, so a read may arrive as a method call or as a property get.
    if (kind == host::InvokeKind::PropertyPut) return host::member_not_supported(kTypeName);
    HOST_TRY(expect_arguments(args, 1));
    auto key = key_of(args[0]);
    if (!key) return key.failure();
    return get(*key.value());
  };
}

// Returns whether the event was raised. `force` passes over the active flag but not the range
// test, which has to come first because it guards the array index.
bool FooterControl::click(int number, bool force) {
  if (number < 1 || number > kKeyCount) return false;
  if (!keys_[number - 1].active && !force) return false;
  host::Variant args[] = {static_cast<int16_t>(number)};
  raise("TasteClick", args);
  return true;
}

}  // namespace runtime
