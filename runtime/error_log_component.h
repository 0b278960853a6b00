#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "framework/member_table_object.h"
#include "host/error_log.h"

namespace runtime {

// One report that the page handed to an error-log component.
struct ErrorReport {
  std::string time;  // ISO 8601, UTC, milliseconds: "2026-12-22T14:33:47.123Z"
  double number = 0;
  std::string description;
  std::string source;
  std::string procedure;
  bool first_report = false;
};

// A report's number as the log and the state write it: a whole number as a JSON integer
// (-2147217407, not -2147217407.0), anything else as it is. The page passes the number as
// a Double, but failure numbers are whole; readers that take numbers as doubles see the
// same value either way.
nlohmann::json report_number_json(double number);

// Every report of every error-log component of one runtime, in order.
class ErrorReports {
 public:
  void add(ErrorReport report);
  const std::vector<ErrorReport>& all() const { return reports_; }
  // Called after each new report; for the panel.
  std::function<void(const ErrorReport&)> on_report;

 private:
  std::vector<ErrorReport> reports_;
};

// The error-log component, reached by member name:
// - "ErrMessage"(Nummer Double, Beschreibung String, Quelle String, ProzedurName String,
//   ErsteMeldung Boolean) appends one JSON line {time, number, description, source,
//   procedure, first_report} to the log file, which it opens in append mode on the first
//   message after creation or after CloseMe, and flushes after every line. It fails with
//   75 (Path/File access error, naming the path) when the file cannot be opened or
//   written; the report is kept in memory all the same. An empty log path keeps reports in
//   memory only.
// - "CloseMe" closes the file.
class ErrorLogComponent : public framework::MemberTableObject {
 public:
  static constexpr const char* kProgId = "Corvane.ErrorLog";
  static constexpr const char* kTypeName = "ErrorLog";
  static constexpr host::DispId kErrMessage = 1;
  static constexpr host::DispId kCloseMe = 2;

  // `reports` (may be null) receives every report too.
  ErrorLogComponent(framework::Instruments& instruments, std::filesystem::path log_path,
                    std::shared_ptr<ErrorReports> reports);

  const std::filesystem::path& log_path() const { return log_path_; }
  bool is_open() const { return file_.is_open(); }
  bool closed() const { return closed_; }  // CloseMe has been called
  // The reports this component received.
  const std::vector<ErrorReport>& reports() const { return reports_; }

 private:
  host::Status append(const ErrorReport& report);

  std::filesystem::path log_path_;
  std::shared_ptr<ErrorReports> shared_reports_;
  std::vector<ErrorReport> reports_;
  std::ofstream file_;
  bool closed_ = false;
};

// Takes a point in time; returns it as "YYYY-MM-DDTHH:MM:SS.mmmZ".
std::string iso8601_utc(std::chrono::system_clock::time_point time);

}  // namespace runtime
