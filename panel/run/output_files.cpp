#include "panel/run/output_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "framework/input_file.h"

namespace panel {

namespace fs = std::filesystem;

namespace {

constexpr int32_t kPathFileAccessError = 75;

host::Failure access_error(const fs::path& file, const std::string& why) {
  return {kPathFileAccessError, "Path/File access error: " + file.string() + ": " + why, "Panel"};
}

fs::path absolute_path(const fs::path& p) {
  std::error_code ignored;
  fs::path a = fs::absolute(p, ignored);
  return (a.empty() ? p : a).lexically_normal();
}

// ---- The temporary files a signal removes ------------------------------------------------

// Plain C strings in lock-free slots: all that a signal handler may touch.
constexpr int kGuardSlots = 16;
std::atomic<char*> g_guarded[kGuardSlots];

void remove_guarded_and_end(int signal_number) {
  for (auto& slot : g_guarded) {
    if (char* path = slot.load()) ::unlink(path);
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_signal_handlers_once() {
  static const bool installed = [] {
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction previous {};
      ::sigaction(s, nullptr, &previous);
      if (previous.sa_handler == SIG_IGN) continue;  // nohup and the like stay as they are
      struct sigaction action {};
      action.sa_handler = remove_guarded_and_end;
      sigemptyset(&action.sa_mask);
      ::sigaction(s, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

int guard(const fs::path& temporary) {
  install_signal_handlers_once();
  for (int i = 0; i < kGuardSlots; ++i) {
    char* expected = nullptr;
    char* copy = ::strdup(temporary.c_str());
    if (g_guarded[i].compare_exchange_strong(expected, copy)) return i;
    std::free(copy);
  }
  return -1;  // more outputs than slots: removed on every way out but a signal
}

void unguard(int slot) {
  if (slot < 0) return;
  std::free(g_guarded[slot].exchange(nullptr));
}

// ---- Temporary files beside a target ------------------------------------------------------

// A name beside `target` that no other run of the program uses at the same time:
// "<target>.tmp-<pid>-<n>".
fs::path temporary_beside(const fs::path& target) {
  static int counter = 0;
  fs::path name = target;
  name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
  return name;
}

// Takes a file name and the start of the temporary names of a target; returns the process
// id in it, or 0 when it is no such name.
pid_t process_of_temporary(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  long pid = 0;
  auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  if (error != std::errc() || pid <= 0 || end == rest.data() + rest.size() || *end != '-') return 0;
  std::string_view counter(end + 1, rest.data() + rest.size() - (end + 1));
  bool digits =
      !counter.empty() && counter.find_first_not_of("0123456789") == std::string_view::npos;
  return digits ? static_cast<pid_t>(pid) : 0;
}

// The temporary files of `target` whose process has ended (killed before it could remove
// them) go; those of live processes, and of processes we may not ask about, stay.
void remove_stale_temporaries(const fs::path& target) {
  const std::string prefix = target.filename().string() + ".tmp-";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(target.parent_path(), ec)) {
    pid_t pid = process_of_temporary(entry.path().filename().string(), prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    fs::remove(entry.path(), ignored);
  }
}

// ---- Checking the outputs ----------------------------------------------------------------

// The path a write to the output lands on: its symbolic links followed to their target.
host::Result<fs::path> link_target(const RunFile& output) {
  return framework::link_target(absolute_path(output.path));
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code ec_a, ec_b;
  if (fs::exists(a, ec_a) && fs::exists(b, ec_b)) return fs::equivalent(a, b, ec_a);
  return fs::weakly_canonical(a, ec_a) == fs::weakly_canonical(b, ec_b);
}

}  // namespace

host::Result<std::vector<fs::path>> check_outputs(const std::vector<RunFile>& outputs,
                                                  const std::vector<RunFile>& inputs) {
  std::vector<fs::path> targets;
  for (const RunFile& output : outputs) {
    auto target = link_target(output);
    if (!target) return target.failure();
    std::error_code ec;
    if (const char* why = framework::why_not_regular(fs::status(target.value(), ec).type())) {
      return access_error(output.path, output.role + " " + why);
    }
    for (const RunFile& input : inputs) {
      if (!input.path.empty() && same_file(target.value(), input.path)) {
        return access_error(output.path, output.role + " is the same file as " + input.role);
      }
    }
    for (size_t i = 0; i < targets.size(); ++i) {
      if (same_file(target.value(), targets[i])) {
        return access_error(output.path, output.role + " is the same file as " + outputs[i].role);
      }
    }
    targets.push_back(target.value());
  }
  return targets;
}

OutputFiles::~OutputFiles() {
  for (Staged& s : staged_) discard(s);
}

void OutputFiles::discard(Staged& s) {
  if (s.out) s.out->close();
  std::error_code ignored;
  fs::remove(s.temporary, ignored);
  unguard(s.guard);
  s.guard = -1;
}

host::Result<std::ostream*> OutputFiles::stream(const fs::path& target) {
  remove_stale_temporaries(target);
  Staged s;
  s.target = target;
  s.temporary = temporary_beside(target);
  s.guard = guard(s.temporary);
  s.out = std::make_unique<std::ofstream>(s.temporary, std::ios::binary | std::ios::trunc);
  if (!*s.out) {
    discard(s);
    return access_error(target, "cannot be created");
  }
  staged_.push_back(std::move(s));
  return staged_.back().out.get();
}

host::Status OutputFiles::stage(const fs::path& target, const std::string& content) {
  auto out = stream(target);
  if (!out) return out.failure();
  *out.value() << content;
  return {};
}

host::Status OutputFiles::commit() {
  for (size_t i = 0; i < staged_.size(); ++i) {
    Staged& s = staged_[i];
    s.out->flush();
    s.out->close();
    std::error_code ec;
    if (!*s.out) ec = std::make_error_code(std::errc::io_error);
    if (!ec) fs::rename(s.temporary, s.target, ec);
    if (ec) {
      host::Failure failure =
          access_error(s.target, *s.out ? ec.message() : std::string("cannot be written"));
      // The renamed ones stay; this one and the rest go with the destructor.
      for (size_t k = 0; k < i; ++k) unguard(staged_[k].guard);
      staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(i));
      return failure;
    }
  }
  for (Staged& s : staged_) unguard(s.guard);
  staged_.clear();
  return {};
}

}  // namespace panel
