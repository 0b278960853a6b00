/*
 * Turns the page's error messages into reports, keeps them in memory and appends each to a log
 * file as a line of JSON. ErrMessage converts the arguments, stores the report in its own list and
 * the shared one, and writes the file last, so a failing disk costs no report in memory. append()
 * opens the file when it finds it closed, which lets logging go on after CloseMe or a failed
 * write.
 */
#include "runtime/error_log_component.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <utility>

#include "framework/json_text.h"
#include "runtime/arguments.h"

namespace runtime {

void ErrorReports::add(ErrorReport report) {
  reports_.push_back(std::move(report));
  // The parameter has been moved from by now, so the listener gets the stored report.
  if (on_report) on_report(reports_.back());
}

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
  // floor rounds towards the past, which keeps the milliseconds within 0 to 999 before 1970 too:
  // -1 ms becomes second -1 plus 999 ms, written as 1969-12-31T23:59:59.999Z.
  auto since_epoch = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  auto millis = (since_epoch - seconds).count();
  std::time_t whole = static_cast<std::time_t>(seconds.count());
  std::tm utc{};
  // gmtime_r fills the caller's own structure, where gmtime would use one shared between calls.
  gmtime_r(&whole, &utc);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return buffer;
}

nlohmann::json report_number_json(double number) {
  // Within 2^53 a double holds every whole number exactly.
  constexpr double kExactLimit = 9007199254740992.0;
  // 5.0 becomes 5, while 2.5, infinities and NaN stay doubles. The limit also keeps the cast
  // within the range of int64_t, beyond which its result would be undefined.
  if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) <= kExactLimit) {
    return static_cast<int64_t>(number);
  }
  return number;
}

namespace {

host::Failure file_access_error(const std::filesystem::path& path) {
  return {75, "Path/File access error: " + path.string(), "ErrorLog"};
}

// The five arguments of ErrMessage, converted as the platform converts them.
host::Result<ErrorReport> report_of(std::span<host::Variant> args) {
  HOST_TRY(expect_arguments(args, 5));
  ErrorReport r;
  auto number = args[0].to_double();
  auto description = args[1].to_string();
  auto source = args[2].to_string();
  auto procedure = args[3].to_string();
  auto first = args[4].to_bool();
  // Checked in argument order, so with several bad arguments the first one decides the failure.
  // Nothing has been stored at this point.
  HOST_TRY(number);
  HOST_TRY(description);
  HOST_TRY(source);
  HOST_TRY(procedure);
  HOST_TRY(first);
  r.number = number.value();
  r.description = description.value();
  r.source = source.value();
  r.procedure = procedure.value();
  r.first_report = first.value();
  r.time = iso8601_utc(std::chrono::system_clock::now());
  return r;
}

}  // namespace

ErrorLogComponent::ErrorLogComponent(framework::Instruments& instruments,
                                     std::filesystem::path log_path,
                                     std::shared_ptr<ErrorReports> reports)
    : MemberTableObject(kTypeName, kTypeName, instruments),
      log_path_(std::move(log_path)),
      shared_reports_(std::move(reports)) {
  add_method("ErrMessage", kErrMessage,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               auto report = report_of(args);
               if (!report) return report.failure();
               reports_.push_back(report.value());
               if (shared_reports_) shared_reports_->add(report.value());
               HOST_TRY(append(report.value()));
               return host::Variant();
             });
  add_method("CloseMe", kCloseMe,
             [this](std::span<host::Variant> args) -> host::Result<host::Variant> {
               HOST_TRY(expect_arguments(args, 0));
               if (file_.is_open()) file_.close();
               // Stays set when a later message opens the file again; is_open() tells the file's
               // present state.
               closed_ = true;
               return host::Variant();
             });
}

host::Status ErrorLogComponent::append(const ErrorReport& report) {
  if (log_path_.empty()) return {};
  if (!file_.is_open()) {
    // An earlier failed open or write can leave error bits on the stream, so it starts afresh.
    file_.clear();
    file_.open(log_path_, std::ios::out | std::ios::app);
    if (!file_.is_open()) return file_access_error(log_path_);
  }
  // The ordered type writes the keys in the order given here; the plain json type would sort them
  // by name.
  nlohmann::ordered_json line = {{"time", report.time},
                                 {"number", report_number_json(report.number)},
                                 {"description", report.description},
                                 {"source", report.source},
                                 {"procedure", report.procedure},
                                 {"first_report", report.first_report}};
  // Texts from the page may hold bytes that are not UTF-8; they are replaced, not refused.
  file_ << framework::json_text(line) << '\n';
  // Flushed before the test, because a buffered write may show its error only now.
  file_.flush();
  if (!file_) {
    // Reopened on the next message, so that a passing fault does not end the log.
    file_.close();
    return file_access_error(log_path_);
  }
  return {};
}

}  // namespace runtime
