/*
 * Turns a request body into a stored validation list. The text is read and checked first, as CSV
 * or as pasted text depending on the file name, and refusals of its content come before the
 * database is touched. Then the list row, its numbered items and the upload file are written under
 * db_lock and committed together. Last, the validator is woken and an estimate of the time
 * returned.
 */
#include "app/server/validation/list_creation.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/validation/input.h"
#include "app/server/validation/numberdb.h"
#include "common/files.h"
#include "common/number.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr std::size_t FILE_NAME_LENGTH = 120;
constexpr std::size_t NAME_LENGTH = 80;
constexpr std::string_view BOM_CHARACTER = "\uFEFF";

// Null becomes empty text, so it takes the same defaults as an empty string.
std::string text_of(const json::Value& value) {
  return value.is_null() ? "" : json::to_text(value);
}

std::string too_many(std::size_t count) {
  return "Too many numbers (" + number::with_commas(static_cast<std::int64_t>(count)) + "). Max " +
         number::with_commas(MAX_BULK) + " at once.";
}

// The values read from either kind of input; `column` and `header` keep their defaults for pasted
// text.
struct RawValues {
  std::vector<std::string> values;  // the first MAX_BULK
  std::size_t count = 0;            // all of them
  std::optional<std::size_t> column;
  bool header = false;

  void add(std::string_view value) {
    // Counting goes on past the limit while storing stops, so the refusal can name the real total
    // without holding it all. The 200,001st value raises `count` only, and create_list then
    // refuses the list.
    if (++count <= MAX_BULK) values.push_back(raw_number(value));
  }
};

RawValues pasted_values(std::string_view text) {
  RawValues raw;
  extract_numbers(text, [&](std::string_view value) { raw.add(value); });
  return raw;
}

// The rows of an upload; a row too wide refuses it at once.
void read_rows(std::string_view text, const std::function<bool(CsvRow)>& visit) {
  try {
    read_csv_text(text, visit);
  } catch (const TooManyColumns& row) {
    throw Refusal(400, "This file has too many columns (" +
                           number::with_commas(static_cast<std::int64_t>(row.width)) + "). Max " +
                           number::with_commas(MAX_COLUMNS) + ".");
  }
}

// Two readings of the text: the first rows to find the column, then every row for its cell.
RawValues uploaded_values(std::string_view text) {
  std::vector<std::vector<std::string>> first;
  read_rows(text, [&](CsvRow row) {
    // The cells are valid only during the visit, so the sample copies them.
    first.emplace_back(row.begin(), row.end());
    // Stops once the sample holds the 201 rows that the column search looks at.
    return first.size() < PHONE_COLUMN_ROWS;
  });
  const PhoneColumn found = find_phone_column(first);
  if (!found.column) throw Refusal(400, "Couldn't find a phone-number column in this file.");
  RawValues raw{.column = found.column, .header = found.header};
  bool skip = found.header;
  read_rows(text, [&](CsvRow row) {
    // The exchange is true for the first row alone, and only with a header. A row too short for
    // the column still adds an empty value: item N must belong to data row N, because the export
    // pairs them by position.
    if (!std::exchange(skip, false)) raw.add(*found.column < row.size() ? row[*found.column] : "");
    return true;
  });
  return raw;
}

// The first that is not empty wins: the given name with its blanks collapsed, the file name, then
// a text such as "Pasted numbers (1,234)".
std::string list_name(const json::Value& given, const std::string& file_name, std::size_t count) {
  std::string name(utf8::head(text::collapse_spaces(text_of(given)), NAME_LENGTH));
  if (name.empty()) name = file_name;
  if (name.empty()) {
    name = "Pasted numbers (" + number::with_commas(static_cast<std::int64_t>(count)) + ")";
  }
  return name;
}

// Many rows a statement, since a list may hold 200,000.
void insert_items(sqlite::Connection& con, std::int64_t id, const std::vector<std::string>& raw) {
  constexpr std::size_t ROWS = 256;
  sqlite::Values values;
  for (std::size_t first = 0; first < raw.size(); first += ROWS) {
    // The last batch takes what is left: 600 items go in as 256, 256 and 88.
    const std::size_t rows = std::min(ROWS, raw.size() - first);
    std::string sql = "INSERT INTO validation_items (validation_id, idx, raw) VALUES (?,?,?)";
    // The statement already has the placeholders of one row, so the loop starts at 1.
    for (std::size_t row = 1; row < rows; ++row) sql += ",(?,?,?)";
    values.clear();
    for (std::size_t at = first; at < first + rows; ++at) {
      // `idx` is the position in the input, from 0, and the export reads the items back in that
      // order.
      values.insert(values.end(), {id, static_cast<std::int64_t>(at), raw[at]});
    }
    con.execute(sql, values);
  }
}

std::int64_t eta_for(core::App& app, std::int64_t count) {
  // Whole division gives 0 for a short list, so one second is the least.
  std::int64_t eta = std::max<std::int64_t>(1, count / core::VALIDATE_RATE);
  const phonetype::NumberDbStatus status = numberdb_status(app);
  // While the number database is not ready, its own remaining time is added, or nothing if that is
  // unknown.
  if (!status.ready) eta += status.eta_s.value_or(0);
  return eta;
}

}  // namespace

std::filesystem::path validations_dir(const core::App& app) { return app.home / "validations"; }

json::Object create_list(core::App& app, const json::Object& body) {
  // A pasted text may be 64 MB: it is read where it lies.
  const json::Value& given_text = json::member(body, "text");
  // `text` may view this string, so it has to live as long as the view does.
  const std::string converted = given_text.is_string() ? "" : text_of(given_text);
  std::string_view text =
      given_text.is_string() ? std::string_view(given_text.as_string()) : converted;
  while (text.starts_with(BOM_CHARACTER)) text.remove_prefix(BOM_CHARACTER.size());

  std::string file_name = text_of(json::member(body, "file_name"));
  if (const std::size_t slash = file_name.rfind('/'); slash != std::string::npos) {
    // Keeps what follows the last slash: "lists/may.csv" becomes "may.csv".
    file_name.erase(0, slash + 1);
  }
  file_name = std::string(utf8::head(text::trim(file_name), FILE_NAME_LENGTH));
  const json::Value& given_country = json::member(body, "country");
  const std::string country = text_of(given_country).empty() ? "" : core::cc_of(given_country);
  // The ending alone decides how the text is read, in upper or lower case; the content has no say.
  const bool file = text::lower(file_name).ends_with(".csv");

  // Parsing happens before db_lock is taken, so a large text does not keep other users of the
  // database waiting.
  const RawValues raw = file ? uploaded_values(text) : pasted_values(text);
  if (raw.count == 0) throw Refusal(400, "No phone numbers found. Paste one number per line.");
  if (raw.count > MAX_BULK) throw Refusal(400, too_many(raw.count));
  const std::string name = list_name(json::member(body, "name"), file_name, raw.count);

  std::int64_t id = 0;
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    // The row comes first, since its id is needed by the items and names the upload file.
    id =
        con.execute(
               "INSERT INTO validations (kind, name, country, file_name, phone_col, header, "
               "created_at) VALUES (?,?,?,?,?,?,?)",
               file ? "file" : "paste", name, country, file_name,
               raw.column ? sqlite::Value(static_cast<std::int64_t>(*raw.column)) : sqlite::Value(),
               raw.header ? 1 : 0, core::now(app.clock))
            .last_id;
    insert_items(con, id, raw.values);
    std::filesystem::path upload;
    if (file) {
      std::filesystem::create_directory(validations_dir(app));
      upload = validations_dir(app) / (std::to_string(id) + ".csv");
      // Written before the commit, so a failed write keeps the list from being committed.
      files::replace(upload, text);
    }
    // A file that no list row names would be an orphan.
    ScopeExit remove_upload([&] {
      // An empty path means nothing to remove, as for pasted text. The guard runs before the lock
      // is released, and the error code keeps a failed removal from throwing out of it.
      if (!upload.empty()) {
        std::error_code ignored;
        std::filesystem::remove(upload, ignored);
      }
    });
    con.commit();
    // Past the commit the file belongs to the list; clearing the path disarms the guard.
    upload.clear();
  }
  // Woken after the commit, so that the validator can find the new rows.
  app.validator_wake.set();
  return {{"id", id},
          {"total", raw.count},
          {"phone_col", raw.column ? json::Value(*raw.column) : json::Value()},
          {"eta_s", eta_for(app, static_cast<std::int64_t>(raw.count))}};
}

}  // namespace qm::validation
