/*
 * Lays out a small project on disk and runs the program under test through the shell, for the
 * panel tests to share. `write_file` puts the settings, the project file and the one-pixel
 * pictures in place; `run_program` then changes into a folder, starts the program with quoted
 * arguments and hands back exit code, output and error text in a `ProgramRun`. Nothing is kept in
 * memory between calls: what a test builds on lies in the folder it passes in.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_directory.h"

namespace panel_testing {

using TempFolder = test_support::TempDirectory;

inline void write_file(const std::filesystem::path& file, const std::string& content) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
}

using test_support::read_file;

// A 24-bit BMP file of one white pixel.
inline std::string one_pixel_bmp() {
  auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  auto le16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  // The length is given because a plain literal would end at the zero byte and leave a row of
  // three bytes.
  std::string pixel_row("\xFF\xFF\xFF\x00", 4);  // one pixel, padded to four bytes
  // The file size is 14 + 40 + 4 = 58 bytes, and the pixels start at 14 + 40 = 54, right after the
  // two headers.
  std::string bmp = "BM" + le32(14 + 40 + 4) + le32(0) + le32(14 + 40);
  bmp += le32(40) + le32(1) + le32(1) + le16(1) + le16(24) + le32(0) + le32(4) + le32(2835) +
         le32(2835) + le32(0) + le32(0);
  return bmp + pixel_row;
}

// A small project of one machine with footer keys 4 and 5 in use, two alarms (1: red in
// group 1104 with a symbol, 2: yellow in group 1105), its settings file and pictures.
inline void write_small_project(const std::filesystem::path& folder) {
  // Alarm groups follow the key numbers, 1100 + 4 = 1104, so alarm 1 belongs to footer key 4 and
  // alarm 2 to key 5.
  write_file(folder / "runtime.yaml", R"(project: Test unit
language: en
variables:
  - {name: "Ch-1.intern<.ocxname>", type: String}
  - {name: "parameter<.liniendisplay>", type: Boolean, value: false}
  - {name: "Ch-1.intern<.aktuelle_maschine>", type: Integer, value: 1}
  - {name: "parameter<.bde_manueller_stillstand>", type: Boolean, value: false}
  - {name: "parameter<.maschinenanzahl>", type: Integer, value: 1}
  - {name: "parameter<.maschinenbez_1>", type: String, value: "M1"}
  - {name: "Ch-1.param_client<.hinter_detail>", type: Boolean, value: false}
  - {name: "parameter<.aufloesung>", type: Integer, value: 1280}
  - {name: "Ch-1.param_client<.arabisch>", type: Boolean, value: false}
  - {name: "Ch-1.int_linie<.li_a_bits>", type: Integer, value: 0}
  - {name: "Ch-1.intern<.hilfe_fehler>", type: Integer}
  - {name: "Ch-1.intern<.bildname>", type: String}
  - {name: "Ch1.M1_T_kurven<.mM1_kurv_stell_1>", type: Integer, value: 42}
alarms:
  - {id: 1, group: 1104, class: 1, colour: red, text: "Motor overload", symbol: "Symbols\\MotorH.bmp"}
  - {id: 2, group: 1105, class: 2, colour: yellow, text: "Valve slow"}
footer:
  in_use: [4, 5]
texts:
  en: {"@412_Corvane.0": "Test unit"}
)");
  write_file(folder / "412_Corvane" / "412_Corvane.ini",
             "[Machine1]\nF4=True\nF5=True\n[Footer]\nF4=Standard\\F4.gif\nF5=Standard\\F5.gif\n"
             "[Project]\nCam1=11\n");
  write_file(folder / "412_Corvane" / "412_Corvane.bmp", one_pixel_bmp());
  write_file(folder / "Symbols" / "MotorH.bmp", one_pixel_bmp());
}

// What a run of the program left.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

inline std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and opens
  // them again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs corvane-panel with `args` in `folder`, standard output and error caught in files
// there.
inline ProgramRun run_program(const std::vector<std::string>& args,
                              const std::filesystem::path& folder) {
  // With `&&` the program does not start at all if the folder cannot be entered.
  std::string command =
      "cd " + shell_quoted(folder.string()) + " && " + shell_quoted(CORVANE_PANEL_PROGRAM);
  for (const auto& a : args) command += " " + shell_quoted(a);
  std::filesystem::path out = folder / ".program-out";
  std::filesystem::path err = folder / ".program-err";
  command += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
  int status = std::system(command.c_str());
  ProgramRun run;
  // A shell ended by a signal has no exit code; -1 then differs from whatever code a test expects.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = read_file(out);
  run.err = read_file(err);
  // Both files go before the return, since tests list the folder afterwards to find what the
  // program left behind.
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return run;
}

}  // namespace panel_testing
