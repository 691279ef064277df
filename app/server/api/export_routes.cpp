// The lead table's downloads.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/leads/export.h"

namespace qm::api {
namespace {

// "YYYY-MM-DD HH:MM:SS" as "YYYYMMDD-HHMM".
std::string stamp_of(const std::string& time) {
  // For example "2024-03-05 14:07:09" gives "20240305-1407". The offsets are fixed, and a text
  // shorter than 14 characters makes the last substr throw.
  return time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "-" + time.substr(11, 2) +
         time.substr(14, 2);
}

}  // namespace

void api_export(core::App& app, Handler& handler) {
  // Filled inside the block and sent after it, so the connection is gone before the download
  // starts.
  leads::ExportFile file;
  {
    sqlite::Connection connection = core::db(app);
    file = leads::export_leads(connection, handler.query(), stamp_of(core::now(app.clock)));
  }
  handler.send_bytes(file.body, file.content_type,
                     {{"Content-Disposition", "attachment; filename=\"" + file.name + "\""}});
}

}  // namespace qm::api
