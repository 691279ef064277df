/*
 * Starts the Node server as a child and learns its port from the first line that it prints. The
 * constructor returns only once that line has come, so `url`, `control` and `stats` can be used at
 * once; the destructor stops the child.
 */
#include "tests/standins/maps/maps_standin.h"

#include <stdexcept>

#include "common/descriptor.h"
#include "common/http_client.h"
#include "common/number.h"
#include "common/testing/paths.h"
#include "common/text.h"

namespace qm::test {

MapsStandIn::MapsStandIn(const std::vector<std::string>& arguments) {
  const std::optional<std::filesystem::path> node = process::find_program("node");
  if (!node) throw std::runtime_error("the Maps stand-in needs Node");
  Pipe output = Pipe::open();
  process::Command command;
  command.argv = {node->string(), (source_dir() / "tests/standins/maps/server.mjs").string()};
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.output = output.write_end.get();
  command.errors = STDERR_FILENO;
  command.new_session = true;
  child_ = std::make_unique<process::Child>(command);
  // While this process keeps a write end open, the pipe shows no end of file, and a child that
  // dies at once would look like a slow one.
  output.write_end.close();
  std::string line;
  std::array<char, 256> buffer{};
  // The line may come in pieces; the 30 seconds run anew for each, and an empty piece means the
  // output has ended.
  while (!text::contains(line, "\n")) {
    if (!output.read_end.wait_readable(30s))
      throw std::runtime_error("the Maps stand-in did not start");
    const std::string_view piece = output.read_end.read_some(buffer);
    if (piece.empty()) throw std::runtime_error("the Maps stand-in ended at its start");
    line += piece;
  }
  const std::string_view first = text::trim(text::cut(line, "\n").before);
  port_ = static_cast<int>(number::parse_integer(first.substr(first.rfind(':') + 1)).value_or(0));
  if (port_ == 0) throw std::runtime_error("the Maps stand-in said " + std::string(first));
}

MapsStandIn::~MapsStandIn() {
  if (child_) child_->stop(5s);
}

std::string MapsStandIn::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void MapsStandIn::control(const std::string& query) const {
  const http::Response response = http::send({.url = url() + "/_control?" + query});
  if (!response.ok())
    throw std::runtime_error("the stand-in refused " + query + ": " + response.body);
}

json::Object MapsStandIn::stats() const {
  return json::parse(http::send({.url = url() + "/_stats"}).body).as_object();
}

}  // namespace qm::test
