#pragma once

#include <filesystem>

namespace panel {

// Where corvane-panel finds what it ships with, from the folder of its own program file,
// so that it runs without options both from the build tree and where it is installed:
//
//   installed (cmake --install, the Debian package)    build tree
//   bin/corvane-panel                                  build/PRESET/bin/corvane-panel
//   lib/corvane/412_Corvane.so                         build/PRESET/lib/412_Corvane.so
//   share/corvane/assets/                              panel/serve/assets/ of the sources
//   share/corvane/examples/line-unit/                  examples/line-unit/ of the sources

// The folder of the running program's file; empty when it cannot be told.
std::filesystem::path program_folder();

// The control library: the installed one beside the program, else the build tree's.
std::filesystem::path default_library();

// The live panel's browser files.
std::filesystem::path default_asset_folder();

// The example project: the installed one, else examples/line-unit of the sources.
std::filesystem::path default_project();

}  // namespace panel
