// The cost of one run of the cyclic update against the stand-in host (runtime, platform and
// container, built as the panel builds them), in a steady alarm state and in one that changes
// a key colour every run. Beside each, a floor makes the same host calls straight through
// the host proxies, without the page; the page's own cost is its time over the floor's.
//
// Counters: host_calls and colour_writes, per run, from the journal; for the page, x_floor:
// its time per run over the floor's, measured in turns on the same host.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/instruments.h"
#include "host/alarm_service.h"
#include "host/footer.h"
#include "host/variable_service.h"
#include "page/corvane.h"
#include "platform/class_registry.h"
#include "platform/container.h"
#include "platform/standin_platform.h"
#include "runtime/runtime.h"
#include "services/module.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kGrey = 0xC0C0C0;
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kRed = 0x0000FF;
// The alarm that the changing state raises and clears in turn: red, group 1104 (key 4).
constexpr int32_t kToggledAlarm = 1;

// Line display and manual standstill on, so that a run makes every call it can: eleven
// queries, the line state, seven colour reads and the two active states.
constexpr const char* kProject = R"(project: bench
language: en
variables:
  - {name: "Ch-1.intern<.ocxname>", type: String, value: ""}
  - {name: "parameter<.liniendisplay>", type: Boolean, value: true}
  - {name: "Ch-1.intern<.aktuelle_maschine>", type: Integer, value: 1}
  - {name: "parameter<.bde_manueller_stillstand>", type: Boolean, value: true}
  - {name: "parameter<.maschinenanzahl>", type: Integer, value: 2}
  - {name: "parameter<.maschinenbez_1>", type: String, value: "FS1"}
  - {name: "parameter<.maschinenbez_2>", type: String, value: "FS2"}
  - {name: "Ch-1.param_client<.hinter_detail>", type: Boolean, value: false}
  - {name: "parameter<.aufloesung>", type: Integer, value: 1280}
  - {name: "Ch-1.param_client<.arabisch>", type: Boolean, value: false}
  - {name: "Ch-1.int_linie<.li_a_bits>", type: Integer, value: 3}
alarms:
  - {id: 1, group: 1104, class: 1, colour: red, text: "FS1 main motor overload", active: true}
  - {id: 2, group: 1105, class: 2, colour: yellow, text: "FS2 folding valve slow", active: true}
  - {id: 3, group: 1106, class: 2, colour: yellow, text: "Manual standstill", active: true}
  - {id: 4, group: 1107, class: 1, colour: red, text: "FS3 conveyor jam"}
  - {id: 5, group: 1108, class: 1, colour: red, text: "FS4 glue pressure low"}
  - {id: 6, group: 1109, class: 2, colour: yellow, text: "FS5 lubrication due"}
  - {id: 7, group: 1102, class: 1, colour: red, text: "Upstream stop"}
  - {id: 8, group: 1120, class: 1, colour: red, text: "Compressed air lost", active: true}
footer:
  in_use: [4, 5, 7, 8, 9]
)";

// One page on the stand-in host, in a project folder of its own that goes with it.
class Host {
 public:
  Host() {
    std::string pattern = (fs::temp_directory_path() / "corvane-timer-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    std::ofstream(folder_ / "runtime.yaml") << kProject;
    fs::create_directories(folder_ / "412_Corvane");
    std::ofstream(folder_ / "412_Corvane" / "412_Corvane.ini") << "[Project]\nCam1=10\n";

    registry_ = std::make_unique<platform::ClassRegistry>(folder_ / "class-registry.json");
    auto opened = runtime::Runtime::open(folder_, {}, instruments_);
    if (!opened) return;
    runtime_ = std::move(opened.value());
    registry_->add_local_classes(runtime_->classes());
    platform_ = std::make_unique<platform::StandInPlatform>(*registry_, instruments_);
    platform_->set_module_file("/opt/panel/412_Corvane.so");
    platform_->set_message_box_handler([](std::string_view) -> host::Status { return {}; });
    container_ = std::make_unique<platform::Container>(*platform_, *registry_, instruments_);
    factory_ = std::make_unique<page::CorvaneFactory>(module_);
    if (!container_->create(*factory_)) container_.reset();
  }
  ~Host() {
    container_.reset();
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool ok() const { return container_ != nullptr; }
  page::Corvane& page() { return *dynamic_cast<page::Corvane*>(container_->control()); }
  runtime::Runtime& runtime() { return *runtime_; }
  framework::Journal& journal() { return instruments_.journal; }
  size_t error_reports() { return runtime_->error_reports().all().size(); }

  // The proxies the page itself holds for the footer and the two services.
  host::Footer footer() { return host::Footer(container_->child("Fußzeile")); }
  host::AlarmService alarm_service() { return host::AlarmService(runtime_->alarm_service()); }
  host::VariableService variable_service() {
    return host::VariableService(runtime_->variable_service());
  }

 private:
  fs::path folder_;
  framework::Instruments instruments_;
  services::ModuleState module_;
  std::unique_ptr<platform::ClassRegistry> registry_;
  std::unique_ptr<runtime::Runtime> runtime_;
  std::unique_ptr<platform::StandInPlatform> platform_;
  std::unique_ptr<page::CorvaneFactory> factory_;
  std::unique_ptr<platform::Container> container_;
};

// The host calls of one run of the update for this project's settings, made directly: the
// same members, arguments and order, the decisions reduced to what picks the calls.
int32_t floor_run(host::Footer& footer, host::AlarmService& alarms,
                  host::VariableService& variables) {
  host::AlarmCounts counts;
  int32_t red_sum = 0, yellow_sum = 0, line_red = 0;
  auto write_colour = [&](uint8_t key, int32_t colour) {
    if (footer.HoleTasteFarbe(key).value_or(-1) != colour) {
      footer.TasteFarbe(key, colour).ignore_failure();
    }
  };
  auto query = [&](int32_t group, int32_t alarm_class) {
    return alarms.QueryAlarms(group, alarm_class, counts).value_or(true);
  };
  for (int16_t k : {4, 5, 7, 8, 9}) {
    if (!footer.HoleTasteBelegt(k).value_or(true) || !query(1100 + k, 0)) continue;
    red_sum += counts.red;
    yellow_sum += counts.yellow;
    write_colour(static_cast<uint8_t>(k), counts.red > 0      ? kRed
                                          : counts.yellow > 0 ? kYellow
                                                              : kGrey);
  }
  for (int32_t group : {1102, 1106}) {
    if (!query(group, 0)) continue;
    red_sum += counts.red;
    yellow_sum += counts.yellow;
  }
  const int16_t line = variables.ReadVariable("Ch-1.int_linie<.li_a_bits>")
                           .and_then([](const host::Variant& v) { return v.to_integer(); })
                           .value_or(0);
  if (line == 1) {
    ++red_sum;
    line_red = 1;
  } else if (line == 2 || line == 4) {
    ++yellow_sum;
  }
  bool key_6_active = query(0, 2) && counts.red - line_red > 0;
  if (!query(0, 1)) {
    write_colour(10, kGrey);
  } else if (counts.red - red_sum > 0) {
    write_colour(10, kRed);
  } else if (counts.yellow - yellow_sum > 0) {
    write_colour(10, kYellow);
  } else {
    write_colour(10, kGrey);
  }
  if (query(1106, 0)) {
    if (counts.red > 0) {
      write_colour(6, kRed);
    } else if (counts.yellow > 0) {
      write_colour(6, kYellow);
      key_6_active = true;
    } else {
      write_colour(6, kGrey);
    }
  }
  footer.TasteAktiv(6, key_6_active).ignore_failure();
  int32_t total = 0;
  if (query(0, 0)) total = counts.red + counts.yellow;
  footer.TasteAktiv(3, total > 0).ignore_failure();
  return total;
}

// The journal's share of a stretch of runs, taken out of the timing every kClearEvery runs
// so that the journal stays small.
class JournalTally {
 public:
  static constexpr int64_t kClearEvery = 1024;

  explicit JournalTally(framework::Journal& journal) : journal_(journal) { journal_.clear(); }

  void take() {
    for (const auto& e : journal_.entries()) {
      ++calls_;
      if (e.member == "TasteFarbe") ++colour_writes_;
    }
    journal_.clear();
  }
  void report(benchmark::State& state) {
    take();
    const double runs = static_cast<double>(state.iterations());
    state.counters["host_calls"] = static_cast<double>(calls_) / runs;
    state.counters["colour_writes"] = static_cast<double>(colour_writes_) / runs;
  }

 private:
  framework::Journal& journal_;
  int64_t calls_ = 0;
  int64_t colour_writes_ = 0;
};

enum class AlarmState { Steady, Changing };

using Run = std::function<void()>;

Run page_run(Host& host) {
  return [&page = host.page()] { page.Timer_Timer(); };
}

// The proxies are made once, as the page holds its own.
Run floor_of(Host& host) {
  return [footer = host.footer(), alarms = host.alarm_service(),
          variables = host.variable_service()]() mutable {
    benchmark::DoNotOptimize(floor_run(footer, alarms, variables));
  };
}

// The host calls of one run, as text.
std::vector<std::string> calls_of(Host& host, const Run& run) {
  host.journal().clear();
  run();
  std::vector<std::string> calls;
  for (const auto& e : host.journal().entries()) {
    std::string call = e.target + "." + e.member;
    for (const auto& arg : e.args) call += " " + host::describe(arg);
    calls.push_back(std::move(call));
  }
  host.journal().clear();
  return calls;
}

// Whether the floor makes the page's calls, in the present alarm state.
bool same_calls(Host& host, const Run& page, const Run& floor) {
  return calls_of(host, page) == calls_of(host, floor);
}

// One run per iteration, of the page or of the floor. Every kClearEvery runs, out of the
// timing, the journal is tallied and cleared; for the page, as many floor runs follow there,
// timed on the same host, so that x_floor compares the two over the same stretch of time.
void measure(benchmark::State& state, AlarmState alarm_state, bool page) {
  Host host;
  if (!host.ok()) {
    state.SkipWithError("the stand-in host could not be built");
    return;
  }
  auto& alarms = host.runtime().alarms();
  int64_t changes = 0;
  // In the changing state every run, page or floor, finds the alarm raised or cleared anew.
  auto change = [&] {
    if (alarm_state != AlarmState::Changing) return;
    (changes++ % 2 == 0 ? alarms.raise(kToggledAlarm) : alarms.clear(kToggledAlarm))
        .ignore_failure();
  };
  if (alarm_state == AlarmState::Changing) alarms.clear(kToggledAlarm).ignore_failure();
  const Run floor = floor_of(host);
  const Run run = page ? page_run(host) : floor;
  run();  // the keys take the colours of the state
  if (!same_calls(host, page_run(host), floor)) {
    state.SkipWithError("the floor's calls are not the page's");
    return;
  }

  using Clock = std::chrono::steady_clock;
  JournalTally tally(host.journal());
  Clock::duration run_time{}, floor_time{};
  int64_t runs = 0, floor_runs = 0;
  auto started = Clock::now();
  for (auto _ : state) {
    change();
    run();
    if (++runs % JournalTally::kClearEvery != 0) continue;
    run_time += Clock::now() - started;
    state.PauseTiming();
    tally.take();
    if (page) {
      const auto floor_started = Clock::now();
      for (int64_t i = 0; i < JournalTally::kClearEvery; ++i) {
        change();
        floor();
      }
      floor_time += Clock::now() - floor_started;
      floor_runs += JournalTally::kClearEvery;
      host.journal().clear();
    }
    state.ResumeTiming();
    started = Clock::now();
  }
  run_time += Clock::now() - started;
  tally.report(state);
  if (host.error_reports() != 0) state.SkipWithError("the run reported failures");
  if (floor_runs > 0) {
    auto per_run = [](Clock::duration time, int64_t n) {
      return std::chrono::duration<double>(time).count() / static_cast<double>(n);
    };
    state.counters["x_floor"] = per_run(run_time, runs) / per_run(floor_time, floor_runs);
  }
}

void BM_FloorSteady(benchmark::State& state) {
  measure(state, AlarmState::Steady, false);
}
void BM_TimerSteady(benchmark::State& state) {
  measure(state, AlarmState::Steady, true);
}
void BM_FloorChanging(benchmark::State& state) {
  measure(state, AlarmState::Changing, false);
}
void BM_TimerChanging(benchmark::State& state) {
  measure(state, AlarmState::Changing, true);
}

BENCHMARK(BM_FloorSteady);
BENCHMARK(BM_TimerSteady);
BENCHMARK(BM_FloorChanging);
BENCHMARK(BM_TimerChanging);

}  // namespace
