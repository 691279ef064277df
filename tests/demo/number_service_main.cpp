// The number-data stand-in as a program of its own, for `run.sh --demo`: it prints its address
// on the first line and serves until SIGINT or SIGTERM.
#include <iostream>

#include "common/event.h"
#include "common/signals.h"
#include "tests/standins/service/number_service.h"

int main() {
  qm::Event stop;
  qm::StopSignals signals([&stop] { stop.set(); });
  qm::standin::NumberService service;
  std::cout << "number stand-in listening on " << service.url() << std::endl;
  stop.wait();
  return 0;
}
