/*
 * Builds usage events and delivers them, or drops them when telemetry is off. NewEvent gathers the
 * machine's properties under a hashed id, and Telemetry picks one client for the whole process, so
 * that callers send without asking whether sending is on.
 */
#include "engine/tlmt/tlmt.h"

#include <thread>

#include <sys/utsname.h>

#include "common/digest.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/text.h"

namespace qm::tlmt {
namespace {

class Silent final : public Client {
 public:
  void Send(const Context& /*context*/, const Event& /*event*/) override {}
};

class Poster final : public Client {
 public:
  explicit Poster(std::string endpoint) : endpoint_(std::move(endpoint)) {}

  void Send(const Context& context, const Event& event) override {
    http::Request request;
    request.method = "POST";
    request.url = endpoint_;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json::write(json::Object{{"event", event.Name},
                                            {"machine_id", event.MachineID},
                                            {"properties", event.Properties}},
                               json::COMPACT);
    // Send blocks its caller, so the limits are short: five seconds at most in all.
    request.idle_timeout = 3s;
    request.total_timeout = 5s;
    const http::Response response = http::send(request, context);
    // Thrown as the same type as a failed connection, so a caller can handle both alike.
    if (!response.ok()) {
      throw http::TransportError("the telemetry endpoint answered " +
                                 std::to_string(response.status));
    }
  }

 private:
  std::string endpoint_;
};

std::string machineID() {
  std::string seed = files::try_read("/etc/machine-id").value_or("");
  // Falls back to the host name when the file is missing or blank. If that fails too, only the
  // fixed prefix is hashed, and such machines share one id.
  if (text::trim(seed).empty()) {
    utsname names{};
    if (::uname(&names) == 0) seed = names.nodename;
  }
  return Digest::of(Digest::Kind::sha256, "quillmoor-engine:" + std::string(text::trim(seed)))
      .substr(0, 32);
}

}  // namespace

Event NewEvent(const std::string& name, const json::Object& properties) {
  // Worked out once per process.
  static const std::string id = machineID();
  Event event{name, id, {}};
  utsname names{};
  if (::uname(&names) == 0) {
    event.Properties["os"] = names.sysname;
    event.Properties["arch"] = names.machine;
  }
  event.Properties["cpus"] = std::thread::hardware_concurrency();
  // Added last, so a caller's property replaces a built-in one of the same name.
  for (const auto& property : properties) event.Properties[property.key()] = property.value();
  return event;
}

Client& Telemetry() {
  static const std::unique_ptr<Client> client = []() -> std::unique_ptr<Client> {
    const std::string endpoint = env::get_or("QM_TELEMETRY_URL");
    // The value must be exactly "1"; "true" does not switch it off. The environment is read at the
    // first call, and later changes have no effect.
    if (endpoint.empty() || env::get("DISABLE_TELEMETRY") == "1") return std::make_unique<Silent>();
    return std::make_unique<Poster>(endpoint);
  }();
  return *client;
}

}  // namespace qm::tlmt
