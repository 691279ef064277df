// The folder routes. None takes db_lock: each writes one small transaction of its own.
#include "app/server/api/lead_routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/leads/folders.h"

namespace qm::api {

void api_folders(core::App& app, Handler& handler) {
  json::Object answer;
  {
    sqlite::Connection connection = core::db(app);
    answer = leads::folder_list(connection);
  }
  handler.send_json(answer);
}

void api_folder_create(core::App& app, Handler& handler) {
  const std::string name = leads::folder_name(json::member(handler.body(), "name"));
  // An empty result from folder_name is the refusal; it ends the request before a connection is
  // opened.
  if (name.empty()) return handler.send_error(400, "Give the folder a name.");
  std::int64_t folder = 0;
  {
    sqlite::Connection connection = core::db(app);
    folder = leads::create_folder(connection, name, json::member(handler.body(), "niche_key"),
                                  json::member(handler.body(), "job_ids"), core::now(app.clock));
    // The commit comes before the answer, so the id that the client receives names a stored
    // folder.
    connection.commit();
  }
  handler.send_json(json::Object{{"id", folder}});
}

void api_folder_action(core::App& app, Handler& handler, std::int64_t folder,
                       std::string_view action) {
  {
    sqlite::Connection connection = core::db(app);
    // Every action other than "rename" deletes the folder, so the caller must let through only
    // words meant for one of these two branches.
    if (action == "rename") {
      leads::rename_folder(connection, folder,
                           leads::folder_name(json::member(handler.body(), "name")));
    } else {
      leads::delete_folder(connection, folder);
    }
    connection.commit();
  }
  handler.send_json(json::Object{{"ok", true}});
}

void api_job_move(core::App& app, Handler& handler, std::string_view job) {
  leads::MoveOutcome outcome;
  {
    sqlite::Connection connection = core::db(app);
    outcome = leads::move_job(connection, job, json::member(handler.body(), "folder_id"));
    // Refused moves pass through this commit too; the outcome is turned into an answer only once
    // the connection is gone.
    connection.commit();
  }
  // Each outcome returns its own answer. There is no default case, so a compiler that checks
  // switches over enums can point out an outcome added later.
  switch (outcome) {
    case leads::MoveOutcome::bad_folder:
      return handler.send_error(400, "That folder is not valid.");
    case leads::MoveOutcome::missing_folder:
      return handler.send_error(404, "That folder doesn't exist any more. Reload the page.");
    case leads::MoveOutcome::moved:
      return handler.send_json(json::Object{{"ok", true}});
  }
}

}  // namespace qm::api
