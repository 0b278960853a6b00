// How the panel scales with pages and with the line's broker, measured on the panel's own
// session (the real control library, runtime and platform), as docs/performance.md shows.
//
//   corvane_line_scale pages N SECONDS [PROJECT]
//       N pages in one session, each ticked once a second on one thread, as the panel's page
//       thread ticks them; prints the CPU share of one core and the memory per page.
//   corvane_line_scale day BROKER [TICKS] [PROJECT]
//       two pages on the line's broker through a simulated day (86,400 ticks of each, one
//       alarm raised or cleared and one variable written every minute, what the broker
//       brings applied every tick); prints the resident memory along the way and what
//       came back from the broker.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "panel/session/session.h"

namespace {

using Clock = std::chrono::steady_clock;

double resident_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<panel::Session> open_session(const std::string& project,
                                             std::optional<line::BrokerOptions> broker) {
  panel::SessionOptions options;
  options.project = project;
  options.library = CORVANE_CONTROL_LIBRARY;
  options.registry = std::filesystem::temp_directory_path() /
                     ("corvane-bench-registry-" + std::to_string(getpid()) + ".json");
  options.broker = std::move(broker);
  auto opened = panel::Session::open(options);
  if (!opened) {
    std::cerr << "cannot open the session: " << opened.failure().description << "\n";
    std::exit(2);
  }
  auto session = std::move(opened).value();
  session->on_message_box([](std::string_view) { return host::Status(); });
  return session;
}

std::string page_name(int i) {
  return i == 0 ? std::string() : std::to_string(i + 1);
}

void start_page(panel::Session& s, const std::string& page) {
  if (!s.create(page) || !s.resize(19200, 15360, page) || !s.show(page) || !s.paint(page)) {
    std::cerr << "page " << page << " did not start\n";
    std::exit(1);
  }
}

int pages(int count, int seconds, const std::string& project) {
  auto session = open_session(project, std::nullopt);
  double before = resident_mib();
  auto started = Clock::now();
  for (int i = 0; i < count; ++i) start_page(*session, page_name(i));
  double start_up = std::chrono::duration<double>(Clock::now() - started).count();
  session->instruments().journal.clear();
  double after_start = resident_mib();

  // Once a second every page ticks; the journal is cleared as the panel moves it into its
  // bounded tail.
  double cpu_before = cpu_seconds();
  auto begin = Clock::now();
  double busiest = 0;
  for (int second = 0; second < seconds; ++second) {
    auto round = Clock::now();
    for (int i = 0; i < count; ++i) session->tick(1, page_name(i)).value();
    session->instruments().journal.clear();
    double spent = std::chrono::duration<double>(Clock::now() - round).count();
    busiest = std::max(busiest, spent);
    std::this_thread::sleep_until(begin + std::chrono::seconds(second + 1));
  }
  double wall = std::chrono::duration<double>(Clock::now() - begin).count();
  double cpu = cpu_seconds() - cpu_before;
  double after_run = resident_mib();
  std::printf("pages %d, %d s: start-up %.2f s; CPU %.2f %% of one core (%.1f us a page tick); "
              "longest round %.1f ms\n",
              count, seconds, start_up, 100 * cpu / wall, 1e6 * cpu / (double(count) * seconds),
              1e3 * busiest);
  std::printf("resident: %.1f MiB before the pages, %.1f MiB after start-up, %.1f MiB after "
              "the run: %.0f KiB a page\n",
              before, after_start, after_run, 1024 * (after_run - before) / count);
  return 0;
}

int day(const std::string& address, int ticks, const std::string& project) {
  auto options = line::parse_broker_address(address);
  if (!options) {
    std::cerr << options.failure().description << "\n";
    return 2;
  }
  options.value().seed = true;
  auto session = open_session(project, options.value());
  start_page(*session, "");
  start_page(*session, "2");
  session->instruments().journal.clear();
  double first = resident_mib();
  auto begin = Clock::now();
  size_t applied = 0;
  for (int t = 1; t <= ticks; ++t) {
    if (t % 60 == 0) {
      // A minute of the day: alarm 3 comes or goes, the cam curve value moves.
      if ((t / 60) % 2) {
        session->raise_alarm(3).ignore_failure();
      } else {
        session->clear_alarm(3).ignore_failure();
      }
      session->set_variable("Ch1.FS2_T_kurven<.mFS2_kurv_stell_3>", int32_t{300 + (t / 60) % 50})
          .ignore_failure();
    }
    session->tick(1, "").value();
    session->tick(1, "2").value();
    applied += session->take_line_messages();
    session->instruments().journal.clear();
    if (t % 14400 == 0) {
      std::printf("tick %6d: resident %.1f MiB, %zu broker messages applied, %llu published\n", t,
                  resident_mib(), applied,
                  static_cast<unsigned long long>(session->line()->status().published));
    }
  }
  bool flushed = session->line()->flush(std::chrono::seconds(10));
  line::LinkStatus status = session->line()->status();
  std::printf("day of %d ticks of two pages in %.1f s: resident %.1f MiB at the start, %.1f MiB "
              "at the end; published %llu, all acknowledged: %s, refused %llu\n",
              ticks, std::chrono::duration<double>(Clock::now() - begin).count(), first,
              resident_mib(), static_cast<unsigned long long>(status.published),
              flushed ? "yes" : "no", static_cast<unsigned long long>(status.refused));
  return flushed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string example = CORVANE_EXAMPLE_PROJECT;
  if (args.size() >= 3 && args[0] == "pages") {
    return pages(std::stoi(args[1]), std::stoi(args[2]), args.size() > 3 ? args[3] : example);
  }
  if (args.size() >= 2 && args[0] == "day") {
    return day(args[1], args.size() > 2 ? std::stoi(args[2]) : 86400,
               args.size() > 3 ? args[3] : example);
  }
  std::cerr << "usage: corvane_line_scale pages N SECONDS [PROJECT] | day BROKER [TICKS] "
               "[PROJECT]\n";
  return 2;
}
