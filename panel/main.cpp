// corvane-panel: the panel program that runs the Corvane page.

#include "panel/cli.h"

int main(int argc, char** argv) {
  return panel::run_command_line(argc, argv);
}
