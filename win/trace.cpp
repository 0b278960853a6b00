/*
 * Connects this library's journal to the program that runs the process, through two functions
 * looked up by name in the program's own module. Each record becomes a JSON line for the program
 * and is then cleared here. Without the trace export the journal stays paused for good.
 */
#include "win/trace.h"
#include "framework/json_text.h"

#include <windows.h>

#include <string>

namespace win {

namespace {

using TraceFn = void (*)(const char* json_line);
using PauseFn = void (*)(int paused);

PauseFn host_pause() {
  static PauseFn pause = reinterpret_cast<PauseFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "CorvaneTracePause")));
  return pause;
}

framework::Instruments* make_instruments() {
  auto* made = new framework::Instruments();  // lives as long as the library
  auto trace = reinterpret_cast<TraceFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(nullptr), "CorvaneTrace")));
  if (!trace) {
    new framework::Journal::Pause(made->journal);  // never released: nothing is recorded
    return made;
  }
  made->journal.on_record = [made, trace](const framework::JournalEntry& entry) {
    std::string line = framework::json_text(framework::to_json(entry));
    made->journal.clear();  // the host keeps the journal
    trace(line.c_str());
  };
  return made;
}

}  // namespace

framework::Instruments& instruments() {
  static framework::Instruments* made = make_instruments();
  return *made;
}

// `pause_` is constructed before this body and destroyed after the destructor's, so the local
// journal is silent before the host is told to pause and until after it resumes.
FrameworkCalls::FrameworkCalls() : pause_(instruments().journal) {
  if (PauseFn pause = host_pause()) pause(1);
}

FrameworkCalls::~FrameworkCalls() {
  if (PauseFn pause = host_pause()) pause(0);
}

}  // namespace win
