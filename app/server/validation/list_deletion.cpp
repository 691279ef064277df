/*
 * Deletes a validation list's items and row in one transaction under db_lock, then its upload.
 */
#include "app/server/validation/list_deletion.h"

#include <filesystem>
#include <mutex>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/validation/list_creation.h"

namespace qm::validation {

void delete_list(core::App& app, std::int64_t id) {
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    con.execute("DELETE FROM validation_items WHERE validation_id=?", id);
    con.execute("DELETE FROM validations WHERE id=? AND kind<>'list'", id);
    con.commit();
  }
  // A pasted list has no such file; removing an absent path is no error.
  std::filesystem::remove(validations_dir(app) / (std::to_string(id) + ".csv"));
}

}  // namespace qm::validation
