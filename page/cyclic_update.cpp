// The cyclic update: the runtime's alarm state becomes the colours and active states of
// the footer keys, and the alarm total bounds the key-3 walk-through.

#include <cstdint>

#include "host/alarm_service.h"
#include "host/arithmetic.h"
#include "page/corvane.h"
#include "services/procedure.h"
#include "services/procedure_names.h"

namespace page {

namespace {

constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kRed = 0x0000FF;

// A 32-bit count added to a 16-bit sum: a result past the sum's range is an overflow and
// leaves the sum as it was.
host::Result<int16_t> added(int16_t sum, int32_t count) {
  return host::integer_of(int64_t{sum} + count);
}

// Whether a Long difference is above zero; a difference past 32 bits is an overflow.
host::Result<bool> above_zero(int64_t difference) {
  return host::long_of(difference).transform([](int32_t v) { return v > 0; });
}

}  // namespace

// Write colour C to key k: read the key's colour back and write only when it differs. A
// failing read lets the colour be written.
void Corvane::write_colour(services::Procedure& proc, uint8_t key, int32_t colour) {
  if (proc.condition(Fußzeile.HoleTasteFarbe(key).transform(
          [&](int32_t present) { return present != colour; }))) {
    proc.step(Fußzeile.TasteFarbe(key, colour));
  }
}

void Corvane::Timer_Timer() {
  services::Module m = module();
  services::Procedure proc(m, services::procedure_name::Timer_Timer);
  int16_t RotSumme = 0;
  int16_t GelbSumme = 0;
  int16_t LinienRot = 0;
  int16_t Modus = 0;
  bool BdeTasteAktiv = false;
  int32_t Farbe = 0;
  host::AlarmCounts counts;  // as the latest query of this run left them

  // A failing query counts as one that answered True, with the counts as it left them.
  auto QueryAlarms = [&](int32_t group, int32_t alarm_class) {
    return proc.condition(services::query_alarms(m, group, alarm_class, counts));
  };
  auto add_counts_to_sums = [&] {
    proc.store(RotSumme, added(RotSumme, counts.red));
    proc.store(GelbSumme, added(GelbSumme, counts.yellow));
  };

  // 1. Per-key colours of the keys in use.
  for (int16_t k : {4, 5, 7, 8, 9}) {
    const uint8_t key = static_cast<uint8_t>(k);
    if (!proc.condition(Fußzeile.HoleTasteBelegt(k))) continue;
    Farbe = kGrey;
    if (!QueryAlarms(1100 + k, 0)) continue;
    add_counts_to_sums();
    if (counts.yellow > 0) Farbe = kYellow;
    if (counts.red > 0) Farbe = kRed;
    write_colour(proc, key, Farbe);
  }

  // 2. Groups without a key colour of their own.
  if (QueryAlarms(1102, 0)) add_counts_to_sums();
  if (QueryAlarms(1106, 0)) add_counts_to_sums();

  // 3. Line state.
  if (f_.LinienDisplay) {
    proc.store(Modus, services::read_variable(m, "Ch-1.int_linie<.li_a_bits>")
                          .and_then([](const host::Variant& v) { return v.to_integer(); }));
    if (Modus == 1) {
      proc.store(RotSumme, added(RotSumme, 1));
      LinienRot = 1;
    } else if (Modus == 2 || Modus == 4) {
      proc.store(GelbSumme, added(GelbSumme, 1));
    }
  }

  // 4. Key 6 active, first part.
  if (QueryAlarms(0, 2)) {
    BdeTasteAktiv =
        proc.condition(host::long_of(int64_t{counts.red} - LinienRot).transform([&](int32_t excess) {
          return excess > 0 && f_.BdeManuellerStillstand;
        }));
  }

  // 5. Key 10: alarms that no other key shows.
  if (QueryAlarms(0, 1)) {
    if (proc.condition(above_zero(int64_t{counts.red} - RotSumme))) {
      write_colour(proc, 10, kRed);
    } else if (proc.condition(above_zero(int64_t{counts.yellow} - GelbSumme))) {
      write_colour(proc, 10, kYellow);
    } else {
      write_colour(proc, 10, kGrey);
    }
  } else {
    write_colour(proc, 10, kGrey);
  }

  // 6. Key 6 colour, with manual standstill reporting only.
  if (f_.BdeManuellerStillstand && QueryAlarms(1106, 0)) {
    if (counts.red > 0) {
      write_colour(proc, 6, kRed);
    } else if (counts.yellow > 0) {
      write_colour(proc, 6, kYellow);
      BdeTasteAktiv = true;
    } else {
      write_colour(proc, 6, kGrey);
    }
  }

  // 7. Key 6 active, every run.
  proc.step(Fußzeile.TasteAktiv(6, BdeTasteAktiv));

  // 8. Key 3 and the alarm total.
  if (QueryAlarms(0, 0)) {
    // The total is a Long; stored in the Integer field, a total past its range is an
    // overflow, reported as the condition's was.
    const host::Result<int32_t> total = host::long_of(int64_t{counts.red} + counts.yellow);
    if (proc.condition(
            total.and_then([&](int32_t t) { return above_zero(int64_t{t} - f_.HSymbolAbzug); }))) {
      proc.store(f_.AlarmAnzahl, total.and_then(host::integer_of));
      proc.step(Fußzeile.TasteAktiv(3, true));
    } else {
      f_.AlarmAnzahl = 0;
      proc.step(Fußzeile.TasteAktiv(3, false));
    }
  }
}

}  // namespace page
