// corvane-panel: the panel program that runs the Corvane page.

#include <exception>
#include <iostream>

#include "panel/cli.h"

int main(int argc, char** argv) {
  // Whatever escapes a command (a library's exception, memory that ran out) ends the
  // program as bad input, with its message, and not as an abort: the outputs' temporary
  // files are removed on the way.
  try {
    return panel::run_command_line(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "corvane-panel: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "corvane-panel: an unknown exception\n";
  }
  return 2;
}
