// The engine's usage telemetry: an event at the start of each run, posted as JSON to the
// analytics endpoint QM_TELEMETRY_URL. Nothing is sent when that is empty or when the environment
// variable DISABLE_TELEMETRY is "1"; failures are the caller's to ignore.
#pragma once

#include <string>

#include "common/context.h"
#include "common/json.h"

namespace qm::tlmt {

struct Event {
  std::string Name;
  std::string MachineID;  // anonymous: a digest, never the machine's own names
  json::Object Properties;
};

// The event with the machine's anonymous id and properties (system, processor, cores), and
// `properties` added.
Event NewEvent(const std::string& name, const json::Object& properties = {});

class Client {
 public:
  virtual ~Client() = default;
  // Throws when the event could not be delivered.
  virtual void Send(const Context& context, const Event& event) = 0;
};

// The process-wide client, made on first use from the environment.
Client& Telemetry();

}  // namespace qm::tlmt
