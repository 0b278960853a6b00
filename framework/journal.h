#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/dispatch.h"
#include "host/failure.h"
#include "host/variant.h"

namespace framework {

// One entry of the journal: a call that the page made into a host object or the platform
// ("call"), or an event that a host object raised to the page ("event").
struct JournalEntry {
  enum class Direction { Call, Event };

  uint64_t sequence = 0;
  Direction direction = Direction::Call;
  std::string page;    // the page the call or event belongs to; empty: the only page
  std::string target;  // instance name: "Fußzeile", "VariableService", "Platform", ...
  std::string member;  // member or event name
  host::DispId dispid = 0;
  host::InvokeKind kind = host::InvokeKind::Method;
  std::vector<host::Variant> args;      // as passed in
  std::vector<host::Variant> args_out;  // as the callee left them, when it changed any
  std::optional<host::Variant> result;
  std::optional<host::Failure> failure;
};

// The record of every host call the page makes, in order. Tests read it; the runner writes
// it as JSON lines; the panel shows it live through `on_record`.
class Journal {
 public:
  void record(JournalEntry entry);
  const std::vector<JournalEntry>& entries() const { return entries_; }
  void clear() { entries_.clear(); }

  // Calls made while a Pause lives are not recorded: the framework's own set-up calls.
  class Pause {
   public:
    explicit Pause(Journal& journal) : journal_(journal) { ++journal_.paused_; }
    ~Pause() { --journal_.paused_; }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    Journal& journal_;
  };
  bool paused() const { return paused_ > 0; }

  // While an OnPage lives, entries belong to that page: the container opens one around
  // every input and event it hands to its control, so that the calls of several pages in
  // one process stay apart. They nest; the innermost wins.
  class OnPage {
   public:
    OnPage(Journal& journal, std::string page)
        : journal_(journal), outer_(std::exchange(journal.page_, std::move(page))) {}
    ~OnPage() { journal_.page_ = std::move(outer_); }
    OnPage(const OnPage&) = delete;
    OnPage& operator=(const OnPage&) = delete;

   private:
    Journal& journal_;
    std::string outer_;
  };
  // The page that calls are made for now; empty: the only page.
  const std::string& page() const { return page_; }

  std::function<void(const JournalEntry&)> on_record;

 private:
  std::vector<JournalEntry> entries_;
  uint64_t next_sequence_ = 1;
  int paused_ = 0;
  std::string page_;
};

// The JSON forms: a variant as {"type": "Integer", "value": 1104}; an entry as one object
// with seq, dir, page (only when it belongs to a named page), target, member, dispid, kind,
// args, args_out, result or failure.
nlohmann::json to_json(const host::Variant& value);
nlohmann::json to_json(const host::Failure& failure);
nlohmann::json to_json(const JournalEntry& entry);
const char* type_name(host::VarType type);
const char* kind_name(host::InvokeKind kind);

}  // namespace framework
