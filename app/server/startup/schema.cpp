/*
 * Creates the database's tables and brings older databases up to the current layout. init_db runs
 * the base script, adds the columns that later features need, and only then builds the indexes and
 * repairs the rows that depend on those columns. Each step checks for what is already there, so
 * the whole sequence can run at every start. For jobs of a mode other than "areas" it also writes
 * an import state file beside their raw results.
 */
#include "app/server/startup/schema.h"

#include <chrono>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/labels/apply.h"
#include "app/server/leads/sort_keys.h"
#include "common/csv.h"
#include "common/files.h"
#include "common/json.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::startup {

// The base layout. IF NOT EXISTS leaves an existing table as it is, so a column added only here
// would never reach an older database; it belongs in the column lists below. For the same reason
// the indexes in this script may use base columns only, as it runs before the others are added.
// The key of coverage allows one row per niche and area, whichever job did it.
const std::string_view SCHEMA = R"(
CREATE TABLE IF NOT EXISTS jobs (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  niche TEXT NOT NULL,
  country TEXT NOT NULL,
  queries_total INTEGER NOT NULL,
  depth INTEGER NOT NULL,
  concurrency INTEGER NOT NULL,
  include_kw TEXT DEFAULT '',
  exclude_kw TEXT DEFAULT '',
  no_website INTEGER DEFAULT 0,
  scope TEXT DEFAULT '',
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  started_at TEXT,
  finished_at TEXT,
  raw_rows INTEGER DEFAULT 0,
  queries_done INTEGER DEFAULT 0,
  error TEXT DEFAULT '',
  pid INTEGER
);
CREATE TABLE IF NOT EXISTS leads (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  job_id INTEGER NOT NULL,
  company TEXT,
  phone TEXT,
  email TEXT,
  website TEXT,
  address TEXT,
  city TEXT,
  state TEXT,
  postal TEXT,
  category TEXT,
  rating TEXT,
  reviews TEXT,
  place_id TEXT,
  toll_free INTEGER DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS coverage (
  niche_key TEXT NOT NULL,
  country TEXT NOT NULL,
  region TEXT NOT NULL,
  area_id TEXT NOT NULL,
  ncodes INTEGER NOT NULL,
  job_id INTEGER,
  done_at TEXT,
  PRIMARY KEY (niche_key, area_id)
);
CREATE UNIQUE INDEX IF NOT EXISTS leads_phone ON leads(phone);
CREATE INDEX IF NOT EXISTS leads_job ON leads(job_id);
CREATE INDEX IF NOT EXISTS leads_place ON leads(place_id);
CREATE INDEX IF NOT EXISTS coverage_region ON coverage(country, region);
CREATE TABLE IF NOT EXISTS folders (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL,
  niche_key TEXT DEFAULT '',
  created_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS validations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  kind TEXT NOT NULL,
  name TEXT NOT NULL,
  job_id INTEGER,
  country TEXT DEFAULT 'US',
  file_name TEXT DEFAULT '',
  phone_col INTEGER,
  header INTEGER DEFAULT 0,
  created_at TEXT NOT NULL,
  finished_at TEXT
);
CREATE TABLE IF NOT EXISTS validation_items (
  validation_id INTEGER NOT NULL,
  idx INTEGER NOT NULL,
  raw TEXT,
  e164 TEXT,
  line_type TEXT,
  carrier TEXT DEFAULT '',
  detail TEXT DEFAULT '',
  PRIMARY KEY (validation_id, idx)
);
CREATE TABLE IF NOT EXISTS checks (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  raw TEXT,
  e164 TEXT,
  line_type TEXT,
  carrier TEXT DEFAULT '',
  detail TEXT DEFAULT '',
  place TEXT DEFAULT '',
  at TEXT NOT NULL
);
)";

namespace {

using Column = std::pair<std::string_view, std::string_view>;

// Each declaration must be one that SQLite accepts in ADD COLUMN, so a NOT NULL column would need
// a default other than NULL. Rows that are already there read as the default: a job from before
// `mode` becomes 'legacy', which repair_jobs relies on. The array size must equal the number of
// entries, as a larger one would add columns with empty names.
constexpr std::array<Column, 23> JOB_COLUMNS = {{
    {"niche_key", "TEXT DEFAULT ''"},
    {"regions", "TEXT DEFAULT '[]'"},
    {"target_leads", "INTEGER"},
    {"want_email", "INTEGER DEFAULT 0"},
    {"f_phone", "INTEGER DEFAULT 1"},
    {"f_website", "INTEGER DEFAULT 0"},
    {"f_email", "INTEGER DEFAULT 0"},
    {"rescrape", "INTEGER DEFAULT 0"},
    {"mode", "TEXT DEFAULT 'legacy'"},
    {"stop_reason", "TEXT DEFAULT ''"},
    {"run_seconds", "INTEGER DEFAULT 0"},
    {"est_leads", "INTEGER"},
    {"est_seconds", "INTEGER"},
    {"folder_id", "INTEGER"},
    {"validate", "INTEGER DEFAULT 0"},
    {"block_retries", "INTEGER DEFAULT 0"},
    {"retry_at", "TEXT"},
    {"skip_unrelated", "INTEGER DEFAULT 0"},
    {"auto_retries", "INTEGER DEFAULT 0"},
    {"rating", "INTEGER"},
    {"rating_text", "TEXT DEFAULT ''"},
    {"rating_state", "TEXT DEFAULT ''"},
    {"rating_sent", "INTEGER DEFAULT 1"},
}};

constexpr std::array<Column, 7> LEAD_COLUMNS = {{
    {"area_id", "TEXT DEFAULT ''"},
    {"region", "TEXT DEFAULT ''"},
    {"line_type", "TEXT"},
    {"carrier", "TEXT DEFAULT ''"},
    {"validated_at", "TEXT"},
    // The sort keys of leads/sort_keys.h; rows that came before them get theirs at the start.
    {"company_key", "TEXT"},
    {"city_key", "TEXT"},
}};

// Compares the table's present columns with the list and adds those that are missing, so a second
// run changes nothing. The names are joined into the SQL because parameters cannot stand for
// identifiers; they come from the constants in this file.
void add_missing_columns(sqlite::Connection& connection, const Migration& migration) {
  text::Set present;
  for (const sqlite::Row& row :
       connection.query("SELECT name FROM pragma_table_info(?)", migration.table)) {
    present.insert(row[0].text());
  }
  for (const auto& [name, declaration] : migration.columns) {
    if (present.contains(name)) continue;
    try {
      connection.execute(std::string("ALTER TABLE ") + std::string(migration.table) +
                         " ADD COLUMN " + std::string(name) + " " + std::string(declaration));
    } catch (const sqlite::OperationalError& error) {
      // Another process added it in the meantime.
      if (!text::contains(error.what(), "duplicate column")) throw;
    }
  }
}

// The first record of a CSV file, read in growing pieces so that a big file is not read whole.
std::optional<std::vector<std::string>> csv_header(const std::filesystem::path& path) {
  // Each round reads from the start of the file again with a larger limit: 64 KiB, then 256 KiB,
  // then 1 MiB.
  for (std::size_t piece = 64 * 1024;; piece *= 4) {
    const std::string bytes = files::read(path, 0, piece);
    // A character cut off at the end of the piece is replaced here. That does no harm, as a record
    // reaching that far is read again from a larger piece.
    const std::string text = utf8::replace_invalid(utf8::without_bom(bytes));
    csv::Reader reader(text);
    csv::Record record;
    const bool found = reader.next(record);
    // The record is complete if the piece held the whole file or the reader stopped before the end
    // of the text. Otherwise it may be cut short, for instance inside a quoted field. A file of
    // exactly 64 KiB with a single record therefore takes a second round, where 65536 bytes are
    // fewer than the 262144 asked for.
    if (bytes.size() < piece || reader.position() < text.size()) {
      if (!found) return std::nullopt;
      return std::vector<std::string>(record.begin(), record.end());
    }
  }
}

// Jobs made before areas are imported from the end of their file, as their rows already are.
void seed_import_state(const std::filesystem::path& folder) {
  const std::filesystem::path raw = folder / "raw.csv";
  const std::filesystem::path state = folder / "import_state.json";
  // An existing state is never overwritten, as it records how far the import has come.
  if (!files::exists(raw) || files::exists(state)) return;
  // The size becomes the offset: with 5000 bytes in raw.csv, importing goes on at byte 5000 and
  // takes only what is appended later. The header is stored along with it, since the first line
  // lies before that point.
  const std::uint64_t size = std::filesystem::file_size(raw);
  const std::optional<std::vector<std::string>> header = csv_header(raw);
  json::Value header_value = header ? json::Value(json::array_of(*header)) : json::Value();
  files::replace(state,
                 json::write(json::Object{{"offset", size}, {"header", std::move(header_value)}},
                             json::SPACED));
}

void repair_jobs(core::App& app, sqlite::Connection& connection) {
  // All rows are loaded before the loop, which updates the same table.
  const std::vector<sqlite::Row> jobs = connection.all(
      "SELECT id, niche, niche_key, started_at, finished_at, run_seconds, mode FROM jobs");
  for (const sqlite::Row& job : jobs) {
    const std::int64_t id = job["id"].integer();
    // Empty for jobs older than the column, which the migration has just filled with its default.
    if (job["niche_key"].text().empty()) {
      connection.execute("UPDATE jobs SET niche_key=? WHERE id=?", core::nkey(job["niche"].text()),
                         id);
    }
    const auto started = core::parse_ts(job["started_at"].text());
    const auto finished = core::parse_ts(job["finished_at"].text());
    // Fills in only a missing duration, and only when both times can be parsed; a job that never
    // finished keeps 0.
    if (job["run_seconds"].integer() == 0 && started && finished) {
      connection.execute("UPDATE jobs SET run_seconds=? WHERE id=?",
                         static_cast<std::int64_t>((*finished - *started).count()), id);
    }
    if (job["mode"].text() != "areas") seed_import_state(core::job_dir(app, id));
  }
}

}  // namespace

// Each table named here must be created by SCHEMA, because ALTER TABLE fails on one that does not
// exist.
const std::array<Migration, 2> MIGRATIONS = {{
    {"jobs", JOB_COLUMNS},
    {"leads", LEAD_COLUMNS},
}};

void init_db(core::App& app) {
  sqlite::Connection connection = core::db(app);
  connection.execute_script(std::string(SCHEMA));
  // Must come before everything below that names a migrated column, such as the indexes on
  // line_type and region, the sort keys and repair_jobs.
  for (const Migration& migration : MIGRATIONS) add_missing_columns(connection, migration);
  try {
    // The condition leaves out leads with an empty or NULL place id, so any number of those can
    // exist side by side.
    connection.execute(
        "CREATE UNIQUE INDEX IF NOT EXISTS leads_place_u ON leads(place_id) WHERE place_id<>''");
  } catch (const sqlite::IntegrityError&) {
    // Two leads share a place id; the next start tries again.
  }
  connection.execute("CREATE INDEX IF NOT EXISTS leads_job_line ON leads(job_id, line_type)");
  // The estimate counts a niche's leads by region or state; these spare it reading each row.
  // A table from a very early version may lack the state.
  connection.execute("CREATE INDEX IF NOT EXISTS leads_job_region ON leads(job_id, region)");
  if (!connection.scalar("SELECT 1 FROM pragma_table_info('leads') WHERE name='state'").is_null()) {
    connection.execute("CREATE INDEX IF NOT EXISTS leads_job_state ON leads(job_id, state)");
  }
  // WHERE 0 copies the columns of leads but no rows. It also drops the primary key, the defaults
  // and the indexes, which is why the next statements create indexes of their own, with phone not
  // unique here. Once the table exists this does nothing, so a column added to leads later does
  // not reach it through this statement.
  connection.execute("CREATE TABLE IF NOT EXISTS leads_unrelated AS SELECT * FROM leads WHERE 0");
  connection.execute("CREATE INDEX IF NOT EXISTS leads_unrelated_job ON leads_unrelated(job_id)");
  connection.execute("CREATE INDEX IF NOT EXISTS leads_unrelated_phone ON leads_unrelated(phone)");
  connection.execute(
      "CREATE INDEX IF NOT EXISTS leads_unrelated_place ON leads_unrelated(place_id)");
  // Before any move between the tables, so that both have their keys when rows cross.
  labels::lead_cols(connection);
  for (const std::string_view table : {"leads", "leads_unrelated"}) {
    leads::fill_sort_keys(connection, table);
  }
  connection.execute("CREATE INDEX IF NOT EXISTS validations_job ON validations(job_id)");
  // Reads niche_key, run_seconds and mode, so it depends on the migrations above.
  repair_jobs(app, connection);
  labels::ensure_label_table(connection);
  connection.commit();
  // Opened after the commit and kept in the app beyond this call; if init_db runs again on the
  // same app, the connection it already holds stays.
  if (!app.log_holder) app.log_holder.emplace(core::db(app));
}

}  // namespace qm::startup
