#pragma once

#include <CLI/CLI.hpp>

#include "line/broker_link.h"

namespace panel {

// The line's broker on the command line of `run` and `serve` alike. The login never
// stands on the command line: a credentials file, or the environment.
inline void add_broker_options(CLI::App& command, line::BrokerArguments& arguments) {
  command.add_option("--broker", arguments.address,
                     "the line's MQTT broker, mqtt://HOST:PORT/ROOT or mqtts://... "
                     "(docs/line.md); without it the project's variables and alarms alone");
  command.add_option("--broker-ca", arguments.ca_file,
                     "the CA certificates that sign the broker's certificate (mqtts)");
  command.add_option("--broker-credentials", arguments.credentials,
                     "a file of two lines, user name and password (else "
                     "CORVANE_BROKER_USER and CORVANE_BROKER_PASSWORD)");
  command.add_flag("--seed", arguments.seed,
                   "publishes the project's variables and alarms that the broker lacks");
}

}  // namespace panel
