#pragma once

#include <cstdint>
#include <string>

#include "host/dispatch.h"

namespace host {

// The maker's footer key bar, ProgID "ZerlaFußzeile.Fußzeile": eleven keys, numbered from 1.
// Puts take the key number first and the new value last. Event: TasteClick(Taste).
class Footer {
 public:
  static constexpr DispId kTasteAktiv = 0x68030004;
  static constexpr DispId kTasteParameter = 0x68030005;
  static constexpr DispId kTasteFarbe = 0x68030006;
  static constexpr DispId kTasteBild = 0x68030007;
  static constexpr DispId kHoleTasteFarbe = 0x68030008;
  static constexpr DispId kHoleTasteBelegt = 0x6803000A;

  Footer() = default;
  explicit Footer(DispatchPtr object) : object_(std::move(object)) {}
  const DispatchPtr& object() const { return object_; }

  Status TasteAktiv(uint8_t key, bool active) { return put_property(object_, kTasteAktiv, {key, active}); }
  Status TasteParameter(uint8_t key, int16_t value) {
    return put_property(object_, kTasteParameter, {key, value});
  }
  Status TasteFarbe(uint8_t key, int32_t colour) {
    return put_property(object_, kTasteFarbe, {key, colour});
  }
  Status TasteBild(uint8_t key, std::string picture) {
    return put_property(object_, kTasteBild, {key, Variant(std::move(picture))});
  }
  // The key's present background colour, as a number.
  Result<int32_t> HoleTasteFarbe(int16_t key) {
    Variant args[] = {key};
    return get_property(object_, kHoleTasteFarbe, args).and_then([](const Variant& v) {
      return v.to_long();
    });
  }
  // Whether the key takes part in the per-key alarm colouring.
  Result<bool> HoleTasteBelegt(int16_t key) {
    Variant args[] = {key};
    return get_property(object_, kHoleTasteBelegt, args).and_then([](const Variant& v) {
      return v.to_bool();
    });
  }

 private:
  DispatchPtr object_;
};

}  // namespace host
