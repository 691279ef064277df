#include "app/server/core/app.h"

#include <stdexcept>

#include "app/oscompat/oscompat.h"
#include "common/env.h"
#include "common/files.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::core {

const std::string_view APP_VERSION = QUILLMOOR_VERSION;

std::string service_base_url() {
  return env::get("QM_SERVICE_URL").value_or(QUILLMOOR_SERVICE_URL);
}

App::App(const std::filesystem::path& program_dir, const std::filesystem::path& home_dir,
         int listen_port, AreaData area_data, Clock& time)
    : app(program_dir),
      root(program_dir.parent_path()),
      data(program_dir / "data"),
      home(home_dir),
      db_path(home_dir / "leads.db"),
      settings_path(home_dir / "settings.json"),
      jobs_dir(home_dir / "jobs"),
      engine_ready(home_dir / "engine-ready"),
      no_browser(home_dir / "no-browser"),
      scraper(find_scraper(program_dir, program_dir.parent_path())),
      port(listen_port),
      areas(std::move(area_data)),
      clock(time),
      phonetype(phonetype::settings_from_environment(data), time) {
  phonetype.set_mirror(service_url);
}

int read_port(const std::optional<std::string>& value) {
  if (!value) return DEFAULT_PORT;
  const std::optional<std::int64_t> port = number::parse_integer(text::trim(*value));
  if (!port || *port < INT32_MIN || *port > INT32_MAX) {
    throw std::invalid_argument("LEADS_PORT is not a whole number: " + *value);
  }
  return static_cast<int>(*port);
}

std::filesystem::path find_scraper(const std::filesystem::path& app,
                                   const std::filesystem::path& root) {
  const std::filesystem::path first = app / "bin" / oscompat::ENGINE_NAME;
  const std::filesystem::path second = root / "bin" / oscompat::ENGINE_NAME;
  if (!files::exists(first) && files::exists(second)) return second;
  return first;
}

std::unique_ptr<App> load(Clock& clock) {
  const std::filesystem::path app = oscompat::program_path().parent_path();
  const std::filesystem::path home = oscompat::app_home();
  std::filesystem::create_directories(home);
  // The phone-number data lives in the home unless the user says otherwise; children inherit it.
  if (!env::get("KD_DATA")) env::set("KD_DATA", (home / "data").string());
  const int port = read_port(env::get("LEADS_PORT"));
  return std::make_unique<App>(app, home, port, load_areas(app / "data" / "areas.json"), clock);
}

}  // namespace qm::core
