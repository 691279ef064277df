/*
 * Takes in validation lists, reports their progress, exports and deletes them. create_list parses
 * pasted text or a CSV, stores one validation_items row per number and keeps the CSV on disk under
 * the list's id; it then sets validator_wake, as validate_lists does for scraped jobs. Exports
 * pair item n with data row n of the stored CSV, so intake must keep an item even for a row
 * without a number. Writers hold db_lock until their commit; the views and exports read without
 * it. A scraped list (kind "list") has its numbers in leads and cannot be exported here.
 */
#include "app/server/validation/lists.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/validation/input.h"
#include "app/server/validation/lines.h"
#include "app/server/validation/numberdb.h"
#include "common/csv_safe.h"
#include "common/files.h"
#include "common/number.h"
#include "common/scope_exit.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr std::size_t RAW_LENGTH = 64;
constexpr std::size_t FILE_NAME_LENGTH = 120;
constexpr std::size_t NAME_LENGTH = 80;
constexpr std::size_t BASE_NAME_LENGTH = 40;
constexpr std::size_t MAX_VIEWS = 200;
// Written at the front of the CSV exports so that spreadsheet programs read them as UTF-8;
// BOM_CHARACTER is the mark stripped from incoming text.
constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::string_view BOM_CHARACTER = "\uFEFF";

std::string text_of(const json::Value& value) {
  return value.is_null() ? "" : json::to_text(value);
}

std::string raw_value(std::string_view value) {
  return std::string(utf8::head(text::trim(value), RAW_LENGTH));
}

std::string too_many(std::size_t count) {
  return "Too many numbers (" + number::with_commas(static_cast<std::int64_t>(count)) + "). Max " +
         number::with_commas(MAX_BULK) + " at once.";
}

// What intake learned from a text. The column and header flag are set only for uploads and are
// stored with the list, since read_upload needs the flag again at export.
struct RawValues {
  std::vector<std::string> values;  // the first MAX_BULK
  std::size_t count = 0;            // all of them
  std::optional<std::size_t> column;
  bool header = false;

  void add(std::string_view value) {
    // Counting goes on past the limit while storing stops, so memory stays bounded and the refusal
    // can still name the full count.
    if (++count <= MAX_BULK) values.push_back(raw_value(value));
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
    // The parser's exception becomes a 400 that tells the user the width found and the limit.
    throw Refusal(400, "This file has too many columns (" +
                           number::with_commas(static_cast<std::int64_t>(row.width)) + "). Max " +
                           number::with_commas(MAX_COLUMNS) + ".");
  }
}

// Two readings of the text: the first rows to find the column, then every row for its cell.
RawValues uploaded_values(std::string_view text) {
  std::vector<std::vector<std::string>> first;
  read_rows(text, [&](CsvRow row) {
    first.emplace_back(row.begin(), row.end());
    // False ends the reading early: a sample of PHONE_COLUMN_ROWS rows is enough to choose the
    // column.
    return first.size() < PHONE_COLUMN_ROWS;
  });
  const PhoneColumn found = find_phone_column(first);
  if (!found.column) throw Refusal(400, "Couldn't find a phone-number column in this file.");
  RawValues raw{.column = found.column, .header = found.header};
  bool skip = found.header;
  read_rows(text, [&](CsvRow row) {
    // Only the first row can be skipped, and only if it is a header. A row too short to reach the
    // column adds an empty value instead of being left out; otherwise later items would pair with
    // the wrong rows at export.
    if (!std::exchange(skip, false)) raw.add(*found.column < row.size() ? row[*found.column] : "");
    return true;
  });
  return raw;
}

// The given name wins, then the file name, then a generated one: 1,234 pasted numbers without
// either become "Pasted numbers (1,234)". A name of spaces only counts as not given.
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
  // Three values a row make at most 768 bound parameters a statement. 600 items go out as 256, 256
  // and 88 rows.
  constexpr std::size_t ROWS = 256;
  sqlite::Values values;
  for (std::size_t first = 0; first < raw.size(); first += ROWS) {
    const std::size_t rows = std::min(ROWS, raw.size() - first);
    // The text must hold exactly as many groups as rows are bound, so it is rebuilt for each
    // batch; the last one may be shorter.
    std::string sql = "INSERT INTO validation_items (validation_id, idx, raw) VALUES (?,?,?)";
    for (std::size_t row = 1; row < rows; ++row) sql += ",(?,?,?)";
    values.clear();
    for (std::size_t at = first; at < first + rows; ++at) {
      // idx is the position in the whole list, not in the batch. Export orders by it to restore
      // the order of the upload.
      values.insert(values.end(), {id, static_cast<std::int64_t>(at), raw[at]});
    }
    con.execute(sql, values);
  }
}

// Seconds until the list is classified: at least 1, as the whole division yields 0 for counts
// below VALIDATE_RATE, plus the wait for the number database while it is not ready.
std::int64_t eta_for(core::App& app, std::int64_t count) {
  std::int64_t eta = std::max<std::int64_t>(1, count / VALIDATE_RATE);
  const phonetype::NumberDbStatus status = numberdb_status(app);
  if (!status.ready) eta += status.eta_s.value_or(0);
  return eta;
}

// The line-type filter of the detail route, after "validation_id=?".
std::string_view line_condition(std::string_view line) {
  // These fragments are constants, so the request's word never becomes part of the SQL. Anything
  // unknown falls through to no filter.
  if (line == "mobile") return " AND line_type='mobile'";
  if (line == "landline") return " AND line_type='landline'";
  if (line == "voip") return " AND line_type='voip'";
  if (line == "other") {
    return " AND line_type IS NOT NULL AND line_type NOT IN ('mobile','landline','voip')";
  }
  if (line == "pending") return " AND line_type IS NULL";
  return "";
}

// Defines "other" by exclusion, for kept and line_set. The NOT IN list in line_condition names the
// same three types and has to change along with this.
bool is_main_type(std::string_view type) {
  return type == "mobile" || type == "landline" || type == "voip";
}

// One stored number as the exports need it. An absent line_type means it has not been classified
// yet.
struct Item {
  std::string raw;
  std::string e164;
  std::optional<std::string> line_type;
  std::string carrier;
  std::string detail;
};

// No selection keeps everything, pending numbers included. Any selection drops pending ones, and
// an empty selection keeps nothing. With {"other"}, a type outside the three main ones passes
// while "voip" does not.
bool kept(const Item& item, const std::optional<std::vector<std::string>>& selection) {
  if (!selection) return true;
  if (!item.line_type) return false;
  for (const std::string& kind : *selection) {
    if (kind == *item.line_type) return true;
    if (kind == "other" && !is_main_type(*item.line_type)) return true;
  }
  return false;
}

// Makes a lower-case ASCII slug for the download's name. "docs/My Leads (May).csv" loses its
// folder and ending, each run of other characters becomes one dash, and the outer dashes go:
// "my-leads-may".
std::string base_name(const std::string& file_name, const std::string& name) {
  std::string_view source = file_name.empty() ? name : file_name;
  if (const std::size_t slash = source.rfind('/'); slash != std::string_view::npos) {
    source.remove_prefix(slash + 1);
  }
  // A dot in first place is no ending: ".csv" stays whole here and yields "csv", not an empty
  // name.
  if (const std::size_t dot = source.rfind('.'); dot != std::string_view::npos && dot > 0) {
    source = source.substr(0, dot);
  }
  std::string slug;
  for (const char c : source) {
    if (text::is_ascii_alnum(c)) {
      slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (slug.empty() || slug.back() != '-') {
      slug += '-';
    }
  }
  // The slug is pure ASCII by now, so cutting by bytes cannot split a character.
  slug = std::string(text::strip(slug, "-")).substr(0, BASE_NAME_LENGTH);
  return slug.empty() ? "numbers" : slug;
}

// Gives "validated" for no or an empty selection, "sms-mobiles" for mobiles alone, and otherwise
// the kinds joined, such as "mobile-voip".
std::string suffix_of(const std::optional<std::vector<std::string>>& selection) {
  if (!selection || selection->empty()) return "validated";
  if (*selection == std::vector<std::string>{"mobile"}) return "sms-mobiles";
  return text::join(*selection, "-");
}

// The stored upload as padded rows with their header cells, when it is there.
struct Upload {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// Nothing is returned for a pasted list or when the stored file cannot be read; the CSV exports
// then fall back to the items' raw or E.164 numbers. `items` is the number of stored items and
// limits the rows kept.
std::optional<Upload> read_upload(const core::App& app, const sqlite::Row& list,
                                  std::size_t items) {
  if (list["kind"].view() != "file") return std::nullopt;
  const std::optional<std::string> bytes =
      files::try_read(validations_dir(app) / (std::to_string(list["id"].integer()) + ".csv"));
  if (!bytes) return std::nullopt;
  if (!utf8::is_valid(*bytes)) {
    throw std::runtime_error("the stored upload of list " + std::to_string(list["id"].integer()) +
                             " is not UTF-8 text");
  }
  const std::string text = text::replace_all(*bytes, "\r\n", "\n");
  // The flag saved at intake decides, not a new guess: reading the header differently now would
  // shift every row against its item by one.
  const bool has_header = list["header"].flag();
  Upload upload;
  std::size_t width = 0;
  bool first = true;
  // Only the rows that pair with an item are kept, but every row counts for the width.
  read_csv_text(text, [&](CsvRow row) {
    // The width must come from the widest row, header included, because it is known only after the
    // last row. If the header has 3 cells and one row has 4, everything is padded to 4.
    width = std::max(width, row.size());
    if (std::exchange(first, false) && has_header) {
      upload.header.assign(row.begin(), row.end());
    } else if (upload.rows.size() < items) {
      upload.rows.emplace_back(row.begin(), row.end());
    }
    return true;
  });
  if (!has_header) {
    for (std::size_t column = 1; column <= width; ++column) {
      // Without a header the columns are numbered from 1, so the export still has a title row.
      upload.header.push_back("Column " + std::to_string(column));
    }
  }
  // Equal widths make the columns that the exports append line up under their titles, whatever the
  // length of the original row.
  upload.header.resize(width);
  for (std::vector<std::string>& row : upload.rows) row.resize(width);
  return upload;
}

// Appends the classification to the user's own columns, or to the raw number if there is no
// upload. Duplicates and numbers without an E.164 form stay in, since this is the user's list
// annotated rather than a list of contacts.
std::string csv_export(const std::vector<Item>& items, const std::optional<Upload>& upload,
                       const std::optional<std::vector<std::string>>& selection) {
  std::string out(BOM);
  csv::SafeWriter writer(out);
  const std::array<std::string_view, 5> added = {"Line Type", "SMS Ready", "Carrier", "E.164",
                                                 "Location / note"};
  const auto values = [](const Item& item) {
    return std::array<std::string, 5>{std::string(line_label(item.line_type.value_or(""))),
                                      item.line_type == "mobile" ? "Yes" : "No", item.carrier,
                                      item.e164, item.detail};
  };
  if (upload) {
    for (const std::string& cell : upload->header) writer.add(cell);
    writer.writerow(added);
    // `at` indexes both the rows and the items, so a row filtered out must still advance it; the
    // loop ends with the shorter of the two.
    for (std::size_t at = 0; at < upload->rows.size() && at < items.size(); ++at) {
      if (!kept(items[at], selection)) continue;
      for (const std::string& cell : upload->rows[at]) writer.add(cell);
      writer.writerow(values(items[at]));
    }
  } else {
    writer.add("Number");
    writer.writerow(added);
    for (const Item& item : items) {
      if (!kept(item, selection)) continue;
      writer.add(item.raw);
      writer.writerow(values(item));
    }
  }
  return out;
}

// With an upload, each selected row is kept with its columns, even if its E.164 cell is empty.
// Without one, the number is all that identifies a contact, so empty and repeated numbers are
// dropped.
std::string ghl_export(const std::vector<Item>& items, const std::optional<Upload>& upload,
                       const std::optional<std::vector<std::string>>& selection) {
  std::string out(BOM);
  csv::SafeWriter writer(out);
  const auto values = [](const Item& item) {
    return std::array<std::string, 3>{std::string(line_label(item.line_type.value_or(""))),
                                      item.carrier, ghl_tag(item.line_type)};
  };
  if (upload) {
    for (const std::string& cell : upload->header) writer.add(cell);
    writer.writerow(
        std::array<std::string_view, 4>{"Phone (E.164)", "Line Type", "Carrier", "Tags"});
    for (std::size_t at = 0; at < upload->rows.size() && at < items.size(); ++at) {
      if (!kept(items[at], selection)) continue;
      for (const std::string& cell : upload->rows[at]) writer.add(cell);
      writer.add(items[at].e164);
      writer.writerow(values(items[at]));
    }
  } else {
    writer.writerow(std::array<std::string_view, 4>{"Phone", "Line Type", "Carrier", "Tags"});
    std::set<std::string, std::less<>> written;
    for (const Item& item : items) {
      // The order of the tests matters: insert comes last, so only a number about to be written is
      // remembered. Its result is false for a repeat, and the first occurrence in list order wins.
      if (!kept(item, selection) || item.e164.empty() || !written.insert(item.e164).second)
        continue;
      writer.add(item.e164);
      writer.writerow(values(item));
    }
  }
  return out;
}

// One E.164 number a line, without repeats or numbers lacking that form. If nothing is left, the
// body is a single newline rather than empty.
std::string txt_export(const std::vector<Item>& items,
                       const std::optional<std::vector<std::string>>& selection) {
  std::string out;
  std::set<std::string, std::less<>> written;
  for (const Item& item : items) {
    if (!kept(item, selection) || item.e164.empty() || !written.insert(item.e164).second) continue;
    out += item.e164 + "\n";
  }
  return out.empty() ? "\n" : out;
}

}  // namespace

std::filesystem::path validations_dir(const core::App& app) { return app.home / "validations"; }

json::Object create_list(core::App& app, const json::Object& body) {
  // A pasted text may be 64 MB: it is read where it lies.
  const json::Value& given_text = json::member(body, "text");
  // `text` is only a view, either into the request body or into this string, so `converted` has to
  // live as long as it. For a string body it stays empty and nothing is copied.
  const std::string converted = given_text.is_string() ? "" : text_of(given_text);
  std::string_view text =
      given_text.is_string() ? std::string_view(given_text.as_string()) : converted;
  while (text.starts_with(BOM_CHARACTER)) text.remove_prefix(BOM_CHARACTER.size());

  std::string file_name = text_of(json::member(body, "file_name"));
  if (const std::size_t slash = file_name.rfind('/'); slash != std::string::npos) {
    // Only the part after the last slash is kept, so a path sent along with the name is not
    // stored.
    file_name.erase(0, slash + 1);
  }
  file_name = std::string(utf8::head(text::trim(file_name), FILE_NAME_LENGTH));
  const json::Value& given_country = json::member(body, "country");
  const std::string country = text_of(given_country).empty() ? "" : core::cc_of(given_country);
  // The ending alone chooses the reading: a CSV is searched for its phone column, while any other
  // text goes through extract_numbers. It also sets the stored kind, on which read_upload depends.
  const bool file = text::lower(file_name).ends_with(".csv");

  const RawValues raw = file ? uploaded_values(text) : pasted_values(text);
  // Both refusals come before the database and disk are touched, so a refused list leaves nothing
  // behind.
  if (raw.count == 0) throw Refusal(400, "No phone numbers found. Paste one number per line.");
  if (raw.count > MAX_BULK) throw Refusal(400, too_many(raw.count));
  const std::string name = list_name(json::member(body, "name"), file_name, raw.count);

  std::int64_t id = 0;
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    // The row goes in first because its id names both the items and the upload file. Nothing is
    // visible to other connections until the commit below.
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
      // This writes the text after the leading mark was removed, the same text that the items were
      // parsed from.
      files::replace(upload, text);
    }
    // A file that no list row names would be an orphan.
    ScopeExit remove_upload([&] {
      if (!upload.empty()) {
        std::error_code ignored;
        std::filesystem::remove(upload, ignored);
      }
    });
    con.commit();
    // An empty path disarms the clean-up above. It has to follow the commit: if that throws, the
    // path is still set and the file is removed.
    upload.clear();
  }
  // Set only after the commit, so that whoever it wakes can find the new rows.
  app.validator_wake.set();
  return {{"id", id},
          {"total", raw.count},
          {"phone_col", raw.column ? json::Value(*raw.column) : json::Value()},
          {"eta_s", eta_for(app, static_cast<std::int64_t>(raw.count))}};
}

// Progress is derived from counts on each call, not stored. With numbers pending, the state is
// "validating", or "waiting_db" while the number database is not ready; with none pending it is
// "live" as long as the job may bring more, else "done".
json::Object validation_view(core::App& app, sqlite::Connection& con, const sqlite::Row& list) {
  json::Object view = list.to_json();
  const bool scraped = list["kind"].view() == "list";
  bool scraping = false;
  json::Object counts;
  if (scraped) {
    if (const std::optional<sqlite::Row> job =
            con.first("SELECT status FROM jobs WHERE id=?", list["job_id"])) {
      // A queued job counts as scraping too. If the job no longer exists, the flag stays false and
      // the list can reach "done".
      scraping = (*job)[0].view() == "running" || (*job)[0].view() == "queued";
    }
    counts = line_counts(con, "leads", "job_id=? AND " + std::string(HAS_PHONE), {list["job_id"]});
  } else {
    counts = line_counts(con, "validation_items", "validation_id=?", {list["id"]});
  }
  std::int64_t total = 0;
  for (const auto& count : counts) total += count.value().as_int64();
  const std::int64_t pending = counts["pending"].as_int64();
  const std::int64_t done = total - pending;
  std::string state;
  std::int64_t eta = 0;
  if (pending > 0) {
    const phonetype::NumberDbStatus status = numberdb_status(app);
    state = status.ready ? "validating" : "waiting_db";
    eta = std::max<std::int64_t>(1, pending / VALIDATE_RATE) +
          (status.ready ? 0 : status.eta_s.value_or(0));
  } else {
    state = scraping ? "live" : "done";
  }
  // Read before `counts` is moved into the view on the next line.
  const double mobile = static_cast<double>(counts["mobile"].as_int64());
  view["counts"] = std::move(counts);
  view["total"] = total;
  view["done"] = done;
  view["scraping"] = scraping;
  // Percentage of the classified numbers, to one decimal: 1 mobile of 3 done gives 33.3, however
  // many are pending. It is null until something is done.
  view["mobile_pct"] =
      done > 0 ? json::Value(number::round(100.0 * mobile / static_cast<double>(done), 1))
               : json::Value();
  view["state"] = state;
  view["eta_s"] = eta;
  return view;
}

json::Object list_validations(core::App& app) {
  sqlite::Connection con = core::db(app);
  json::Array items;
  for (const sqlite::Row& list :
       con.all("SELECT * FROM validations ORDER BY id DESC LIMIT ?", MAX_VIEWS)) {
    items.push_back(validation_view(app, con, list));
  }
  // The join yields one row per lead with a phone, so a job with three such leads adds 1 to the
  // lists and 3 to the numbers; a job without any adds nothing. An aggregate without GROUP BY
  // returns one row even when nothing matches, so the result can be dereferenced.
  const std::optional<sqlite::Row> waiting = con.first(
      "SELECT COUNT(DISTINCT j.id), COUNT(l.id) FROM jobs j JOIN leads l ON l.job_id=j.id WHERE "
      "j.validate=0 AND l.phone IS NOT NULL AND l.phone<>''");
  return {{"items", std::move(items)},
          {"unvalidated",
           json::Object{{"lists", (*waiting)[0].integer()}, {"numbers", (*waiting)[1].integer()}}}};
}

std::optional<json::Object> validation_detail(core::App& app, std::int64_t id, const Page& page) {
  sqlite::Connection con = core::db(app);
  const std::optional<sqlite::Row> list = con.first("SELECT * FROM validations WHERE id=?", id);
  if (!list) return std::nullopt;
  json::Object view = validation_view(app, con, *list);
  const std::int64_t per = core::clamp(page.per, 10, 500, 100);
  const std::int64_t number = core::clamp(page.page, 1, 1'000'000, 1);
  if ((*list)["kind"].view() == "list") {
    view["rows"] = json::Array();
    return view;
  }
  const std::string where = "validation_id=?" + std::string(line_condition(text::trim(page.line)));
  // Counts with the same condition as the page below, so that the pager fits the filter and not
  // the whole list.
  view["filtered"] =
      con.scalar("SELECT COUNT(*) FROM validation_items WHERE " + where, id).integer();
  json::Array rows;
  for (const sqlite::Row& row :
       con.all("SELECT idx, raw, e164, line_type, carrier, detail FROM validation_items WHERE " +
                   where + " ORDER BY idx LIMIT ? OFFSET ?",
               id, per, (number - 1) * per)) {
    rows.push_back(row.to_json());
  }
  view["rows"] = std::move(rows);
  view["page"] = number;
  view["per"] = per;
  return view;
}

// Loads the items in idx order, then formats them. A format other than "txt" or "ghl" gives the
// plain CSV.
std::optional<Download> export_list(core::App& app, std::int64_t id, const std::string& what,
                                    const std::string& format) {
  std::optional<sqlite::Row> list;
  std::vector<Item> items;
  {
    // The connection lives only in this block; the items are copied out, so it is closed before
    // the file is read and the body is built.
    sqlite::Connection con = core::db(app);
    list = con.first("SELECT * FROM validations WHERE id=?", id);
    if (!list || (*list)["kind"].view() == "list") return std::nullopt;
    for (const sqlite::Row& row :
         con.query("SELECT raw, e164, line_type, carrier, detail FROM validation_items WHERE "
                   "validation_id=? ORDER BY idx",
                   id)) {
      items.push_back(
          {row[0].text(), row[1].text(), row[2].optional_text(), row[3].text(), row[4].text()});
    }
  }
  const std::optional<std::vector<std::string>> selection = line_set(what);
  const std::string base =
      base_name((*list)["file_name"].text(), (*list)["name"].text()) + "-" + suffix_of(selection);
  // Answered before read_upload, as the text list needs no original columns.
  if (format == "txt") {
    return Download{txt_export(items, selection), "text/plain; charset=utf-8", base + ".txt"};
  }
  const std::optional<Upload> upload = read_upload(app, *list, items.size());
  if (format == "ghl") {
    return Download{ghl_export(items, upload, selection), "text/csv; charset=utf-8",
                    base + "-ghl.csv"};
  }
  return Download{csv_export(items, upload, selection), "text/csv; charset=utf-8", base + ".csv"};
}

void delete_list(core::App& app, std::int64_t id) {
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    // Items and list go in one transaction, so no reader sees a list stripped of its numbers. The
    // kind test keeps the row of a scraped list.
    con.execute("DELETE FROM validation_items WHERE validation_id=?", id);
    con.execute("DELETE FROM validations WHERE id=? AND kind<>'list'", id);
    con.commit();
  }
  // The file goes after the commit, so a failed deletion leaves the list with its upload. A pasted
  // list has no file, and removing a missing one is not an error.
  std::filesystem::remove(validations_dir(app) / (std::to_string(id) + ".csv"));
}

// Turns validation on for scraped jobs. The flag and the list row of all jobs are committed
// together, and unknown ids are skipped.
std::size_t validate_lists(core::App& app, const std::vector<std::int64_t>& jobs) {
  {
    const std::lock_guard lock(app.db_lock);
    sqlite::Connection con = core::db(app);
    for (const std::int64_t id : jobs) {
      const std::optional<sqlite::Row> job = con.first("SELECT * FROM jobs WHERE id=?", id);
      if (!job) continue;
      con.execute("UPDATE jobs SET validate=1 WHERE id=?", id);
      ensure_list_validation(con, *job, app.clock);
    }
    con.commit();
  }
  app.validator_wake.set();
  return jobs.size();
}

// Unlike the "unvalidated" count in list_validations, this includes jobs that have no lead with a
// phone.
std::vector<std::int64_t> unvalidated_jobs(core::App& app) {
  std::vector<std::int64_t> ids;
  for (const sqlite::Row& row : core::db(app).all("SELECT id FROM jobs WHERE validate=0")) {
    ids.push_back(row[0].integer());
  }
  return ids;
}

// No value means no filter and comes from an empty text or "all"; an empty vector means that no
// piece was recognised, and kept then rejects everything. " Mobile,voip,mobile" gives {"mobile",
// "voip"}: case and spaces are ignored, repeats dropped and the given order kept, which suffix_of
// shows in the file name.
std::optional<std::vector<std::string>> line_set(std::string_view spec) {
  const std::string wanted = text::lower(text::trim(spec));
  if (wanted.empty() || wanted == "all") return std::nullopt;
  std::vector<std::string> kinds;
  for (const std::string_view piece : text::split(wanted, ",")) {
    const std::string kind(text::trim(piece));
    if ((is_main_type(kind) || kind == "other") && std::ranges::find(kinds, kind) == kinds.end()) {
      kinds.push_back(kind);
    }
  }
  return kinds;
}

// A missing, empty or "pending" type becomes "unchecked", so an unclassified number never carries
// the tag of a verified mobile. Types other than mobile serve as their own tag.
std::string ghl_tag(const std::optional<std::string>& line_type) {
  if (!line_type || line_type->empty() || *line_type == "pending") return "unchecked";
  if (*line_type == "mobile") return "mobile-verified";
  return *line_type;
}

}  // namespace qm::validation
