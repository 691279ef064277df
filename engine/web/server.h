// The web mode's HTTP server: HTML pages to create, follow, view, download and delete jobs, a
// JSON API under /api/v1/jobs, and the API document at /api/docs. It has no login, and by default
// listens on every interface.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "common/context.h"
#include "common/http_server.h"
#include "engine/web/service.h"

namespace qm::web {

// Where the pages load their libraries from; the Content-Security-Policy names these hosts.
struct PageHosts {
  std::string Scripts =
      "https://cdnjs.cloudflare.com/ajax/libs";  // htmx, Leaflet (QM_WEB_SCRIPTS_URL)
  std::string Viewer = "https://cdn.redoc.ly";   // the API document viewer (QM_WEB_VIEWER_URL)
  std::string FontsCSS = "https://fonts.googleapis.com";  // QM_WEB_FONTS_CSS_URL
  std::string Fonts = "https://fonts.gstatic.com";        // QM_WEB_FONTS_URL
  std::string Tiles =
      "tile.openstreetmap.org";  // map tiles, and its subdomains (QM_WEB_TILES_HOST)
};
PageHosts PageHostsFromEnvironment();

// The embedded files below "static", by their path within it ("css/main.css").
const std::map<std::string, std::string_view>& StaticFiles();

class Server {
 public:
  // `addr` is "host:port" or ":port"; binds at once. Throws when the port cannot be had.
  Server(std::shared_ptr<Service> service, const std::string& addr, PageHosts hosts = {});
  ~Server();
  int Port() const;
  // Serves until the context ends, then lets the requests in progress finish for up to 10
  // seconds and cuts the rest.
  void Start(const Context& context);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::web
