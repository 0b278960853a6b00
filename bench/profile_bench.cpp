// The cost of one profile lookup against the size of the settings file. The entry sought
// is missing, so every lookup reads the whole file; the time per byte should stay flat from
// 1 KB to 10 MB (Complexity reports O(N)).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile.h"

namespace {

namespace fs = std::filesystem;

// A settings file of about `size` bytes in a directory of its own, removed afterwards.
class SettingsFile {
 public:
  SettingsFile(size_t size, bool long_lines) {
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    directory_ = pattern;
    path_ = directory_ / "settings.ini";
    std::ofstream out(path_, std::ios::binary);
    std::string content;
    for (int n = 0; content.size() < size; ++n) {
      content += "[Machine" + std::to_string(n) + "]\n";
      content += long_lines ? "F1=" + std::string(64 * 1024, 'x') + "\n" : "F1=TRUE\nF2=Help\n";
    }
    out << content;
  }
  ~SettingsFile() {
    std::error_code ignored;
    if (!directory_.empty()) fs::remove_all(directory_, ignored);
  }
  bool ok() const { return !directory_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path directory_;
  fs::path path_;
};

void run(benchmark::State& state, bool long_lines, bool integer) {
  SettingsFile file(static_cast<size_t>(state.range(0)), long_lines);
  if (!file.ok()) {
    state.SkipWithError("no temporary directory");
    return;
  }
  for (auto _ : state) {
    if (integer) {
      benchmark::DoNotOptimize(
          platform::profile::get_private_profile_int("Project", "Cam1", -1, file.path()));
    } else {
      benchmark::DoNotOptimize(platform::profile::get_private_profile_string(
          "Project", "Cam1", std::string(255, ' '), 255, file.path()));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(fs::file_size(file.path())));
  state.SetComplexityN(state.range(0));
}

void BM_ProfileStringShortLines(benchmark::State& state) {
  run(state, false, false);
}
void BM_ProfileIntShortLines(benchmark::State& state) {
  run(state, false, true);
}
void BM_ProfileStringLongLines(benchmark::State& state) {
  run(state, true, false);
}

constexpr int64_t kSmallest = 1 << 10;
constexpr int64_t kLargest = 10 << 20;

BENCHMARK(BM_ProfileStringShortLines)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ProfileIntShortLines)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ProfileStringLongLines)
    ->RangeMultiplier(4)
    ->Range(kSmallest, kLargest)
    ->Complexity(benchmark::oN);

}  // namespace

