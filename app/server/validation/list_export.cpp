/*
 * Builds the download of a pasted or uploaded list as CSV, CRM CSV or plain text. export_list
 * loads the row and its items in input order, parses the selection and hands both to the writer of
 * the format. For an uploaded list the two CSV forms repeat the stored file's own columns and
 * append the results, which works because item N belongs to data row N. Without a stored file they
 * write the numbers alone.
 */
#include "app/server/validation/list_export.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/validation/input.h"
#include "app/server/validation/lines.h"
#include "app/server/validation/list_creation.h"
#include "common/csv_safe.h"
#include "common/files.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::validation {
namespace {

constexpr std::size_t BASE_NAME_LENGTH = 40;
constexpr std::string_view BOM = "\xEF\xBB\xBF";

struct Item {
  std::string raw;
  std::string e164;
  // Empty until the number has a stored type; it is then labelled as not checked and left out by
  // every selection.
  std::optional<std::string> line_type;
  std::string carrier;
  std::string detail;
};

// No selection keeps every item, while an empty one keeps none.
bool kept(const Item& item, const std::optional<std::vector<std::string>>& selection) {
  if (!selection) return true;
  if (!item.line_type) return false;
  for (const std::string& kind : *selection) {
    if (kind == *item.line_type) return true;
    // "other" stands for everything outside mobile, landline and voip, so toll-free or invalid
    // numbers match it too.
    if (kind == "other" && !is_main_type(*item.line_type)) return true;
  }
  return false;
}

std::string base_name(const std::string& file_name, const std::string& name) {
  std::string_view source = file_name.empty() ? name : file_name;
  if (const std::size_t slash = source.rfind('/'); slash != std::string_view::npos) {
    source.remove_prefix(slash + 1);
  }
  // Cuts only the last ending, "may.list.csv" to "may.list"; a leading dot is not taken for one,
  // so ".csv" does not become empty.
  if (const std::size_t dot = source.rfind('.'); dot != std::string_view::npos && dot > 0) {
    source = source.substr(0, dot);
  }
  std::string slug;
  for (const char c : source) {
    // Each run of other bytes becomes one dash: "Leads (May)" gives "leads-may-", and the strip
    // below makes it "leads-may". The result is plain ASCII, so cutting it by bytes splits no
    // character.
    if (text::is_ascii_alnum(c)) {
      slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    } else if (slug.empty() || slug.back() != '-') {
      slug += '-';
    }
  }
  slug = std::string(text::strip(slug, "-")).substr(0, BASE_NAME_LENGTH);
  return slug.empty() ? "numbers" : slug;
}

std::string suffix_of(const std::optional<std::vector<std::string>>& selection) {
  if (!selection || selection->empty()) return "validated";
  if (*selection == std::vector<std::string>{"mobile"}) return "sms-mobiles";
  // Landline and voip together give "landline-voip".
  return text::join(*selection, "-");
}

// The stored upload as padded rows with their header cells, when it is there.
struct Upload {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

std::optional<Upload> read_upload(const core::App& app, const sqlite::Row& list,
                                  std::size_t items) {
  if (list["kind"].view() != "file") return std::nullopt;
  const std::optional<std::string> bytes =
      files::try_read(validations_dir(app) / (std::to_string(list["id"].integer()) + ".csv"));
  // With no stored file, the export falls back to the list of numbers.
  if (!bytes) return std::nullopt;
  if (!utf8::is_valid(*bytes)) {
    throw std::runtime_error("the stored upload of list " + std::to_string(list["id"].integer()) +
                             " is not UTF-8 text");
  }
  // Runs before the cells are cut, so line breaks inside quoted cells become a plain LF as well.
  const std::string text = text::replace_all(*bytes, "\r\n", "\n");
  const bool has_header = list["header"].flag();
  Upload upload;
  std::size_t width = 0;
  bool first = true;
  // Only the rows that pair with an item are kept, but every row counts for the width.
  read_csv_text(text, [&](CsvRow row) {
    width = std::max(width, row.size());
    // Only the first row can be the header; without one, that row is data and pairs with item 0.
    if (std::exchange(first, false) && has_header) {
      upload.header.assign(row.begin(), row.end());
    } else if (upload.rows.size() < items) {
      upload.rows.emplace_back(row.begin(), row.end());
    }
    return true;
  });
  if (!has_header) {
    for (std::size_t column = 1; column <= width; ++column) {
      upload.header.push_back("Column " + std::to_string(column));
    }
  }
  // Short rows are filled with empty cells so that the added columns line up: at width 3, a row
  // with just "Ann" gets two more cells.
  upload.header.resize(width);
  for (std::vector<std::string>& row : upload.rows) row.resize(width);
  return upload;
}

std::string csv_export(const std::vector<Item>& items, const std::optional<Upload>& upload,
                       const std::optional<std::vector<std::string>>& selection) {
  std::string out(BOM);
  csv::SafeWriter writer(out);
  const std::array<std::string_view, 5> added = {"Line Type", "SMS Ready", "Carrier", "E.164",
                                                 "Location / note"};
  const auto values = [](const Item& item) {
    // A missing type is passed on as empty text, which gets the label "Not checked yet".
    return std::array<std::string, 5>{std::string(line_label(item.line_type.value_or(""))),
                                      item.line_type == "mobile" ? "Yes" : "No", item.carrier,
                                      item.e164, item.detail};
  };
  if (upload) {
    for (const std::string& cell : upload->header) writer.add(cell);
    writer.writerow(added);
    // One index walks rows and items together, and a skipped item skips its row, so the pairs
    // hold. The loop ends with the shorter of the two.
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
      // Writes the number as it was entered, and keeps duplicates and items without an E.164 form.
      writer.add(item.raw);
      writer.writerow(values(item));
    }
  }
  return out;
}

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
    // Rows of an upload stay even with a repeated or empty E.164 number, since they carry the
    // user's other columns; only the selection drops them.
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
      // The insertion is tested last, so only numbers really written are remembered. Of several
      // items with the same E.164 number, the first selected one gives the row.
      if (!kept(item, selection) || item.e164.empty() || !written.insert(item.e164).second)
        continue;
      writer.add(item.e164);
      writer.writerow(values(item));
    }
  }
  return out;
}

std::string txt_export(const std::vector<Item>& items,
                       const std::optional<std::vector<std::string>>& selection) {
  std::string out;
  std::set<std::string, std::less<>> written;
  for (const Item& item : items) {
    if (!kept(item, selection) || item.e164.empty() || !written.insert(item.e164).second) continue;
    out += item.e164 + "\n";
  }
  // With nothing to write, the text is a single line end, so the body is never empty.
  return out.empty() ? "\n" : out;
}

}  // namespace

std::optional<Download> export_list(core::App& app, std::int64_t id, const std::string& what,
                                    const std::string& format) {
  std::optional<sqlite::Row> list;
  std::vector<Item> items;
  {
    // The block closes the connection before the upload is read and the output built.
    sqlite::Connection con = core::db(app);
    list = con.first("SELECT * FROM validations WHERE id=?", id);
    // An unknown id and a job's own list get the same answer: no download.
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
  // "May leads.csv" with the selection "mobile" gives the base "may-leads-sms-mobiles".
  const std::string base =
      base_name((*list)["file_name"].text(), (*list)["name"].text()) + "-" + suffix_of(selection);
  // Plain text needs only the items, so it returns before the upload is read.
  if (format == "txt") {
    return Download{txt_export(items, selection), "text/plain; charset=utf-8", base + ".txt"};
  }
  const std::optional<Upload> upload = read_upload(app, *list, items.size());
  if (format == "ghl") {
    return Download{ghl_export(items, upload, selection), "text/csv; charset=utf-8",
                    base + "-ghl.csv"};
  }
  // Any format other than "txt" and "ghl" ends here as the ordinary CSV.
  return Download{csv_export(items, upload, selection), "text/csv; charset=utf-8", base + ".csv"};
}

}  // namespace qm::validation
