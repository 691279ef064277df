/*
 * Turns the leads that match the request's filters into one downloadable file. export_leads builds
 * the filter, works out the file name from the job's niche and the chosen line types, runs one
 * query in id order and hands its cursor to the builder of the requested format. Each builder
 * reads the cursor once, from front to back, and collects the whole body in memory. The builders
 * find their cells by position, so the column list, the enum and the header rows have to agree.
 */
#include "app/server/leads/export.h"

#include <algorithm>
#include <vector>

#include "app/clean_leads/pipeline.h"
#include "app/server/leads/export_format.h"
#include "app/server/validation/lines.h"
#include "common/csv_safe.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::leads {
namespace {

// The columns that the files are made of, read by position.
constexpr std::string_view EXPORT_COLUMNS =
    "company, phone, email, website, address, city, state, postal, category, rating, reviews, "
    "line_type, carrier, toll_free";
// The values count from 0 in the order of EXPORT_COLUMNS, so a column added or moved there must be
// added or moved here too. The run from company to reviews is also copied as a block by
// standard_csv.
enum Column {
  company,
  phone,
  email,
  website,
  address,
  city,
  state,
  postal,
  category,
  rating,
  reviews,
  line_type,
  carrier,
  toll_free
};

std::string_view shown_line_type(const sqlite::Row& row) {
  return export_line_label(row[line_type].view());
}

// The members mobile, landline and voip of the line selection, in its order.
std::vector<std::string> named_types(std::string_view line) {
  // A blank or "all" selection gives no list and an unknown name gives an empty one; both end as
  // an empty selection here, which adds nothing to the file name.
  std::vector<std::string> named = validation::line_set(line).value_or(std::vector<std::string>{});
  std::erase(named, "other");
  return named;
}

// The selection {mobile} gives "sms-mobiles-", {mobile, voip} gives "mobile-voip-", and an empty
// one gives nothing. The closing hyphen lets the caller put the parts together without checking
// which are present.
std::string kind_of(const std::vector<std::string>& selection) {
  if (selection.size() == 1 && selection.front() == "mobile") return "sms-mobiles-";
  return selection.empty() ? "" : text::join(selection, "-") + "-";
}

std::string label_of(sqlite::Connection& connection, std::string_view job) {
  const std::int64_t id = row_id(job);
  // A job such as "all" or a missing one has no id, so the name goes without a niche and the
  // database is not asked.
  if (id < 0) return {};
  const std::string slug =
      niche_slug(connection.scalar("SELECT niche FROM jobs WHERE id=?", id).text());
  return slug.empty() ? "" : slug + "-";
}

// Each line of the text defused on its own. A stored phone that no plan reads passes as it was
// stored, and one that holds a line break becomes several lines of the list: a spreadsheet that
// opens the list must take none of them for a formula.
std::string defused_lines(std::string_view text) {
  // The breaks themselves are copied unchanged: "=1\r\n=2" becomes "'=1", the carriage return, an
  // empty piece, the line feed and "'=2". After a break at the very end, start equals the size,
  // where substr still gives an empty piece and the loop ends.
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find_first_of("\r\n", start);
    out += csv::csv_safe(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return out;
    out += text[end];
    start = end + 1;
  }
}

std::string phone_list(sqlite::Cursor rows) {
  std::string body;
  text::Set seen;
  for (const sqlite::Row& row : rows) {
    if (row[phone].view().empty() || row[toll_free].flag()) continue;
    // Cleaning comes before the duplicate check, so two spellings of a number that clean to the
    // same form give one line, at the place of the lead with the lowest id.
    std::string number = clean_phone(row[phone].view());
    if (!seen.insert(number).second) continue;
    body += defused_lines(number);
    body += '\n';
  }
  // With no number to list, the file holds one line break and is not zero bytes long.
  return body.empty() ? "\n" : body;
}

std::string ghl_ready(sqlite::Cursor rows, bool multi) {
  std::string body(utf8::BOM);
  csv::SafeWriter writer(body);
  for (const std::string_view name : {"Company Name", "Phone", "Email", "Website", "Address",
                                      "City", "State", "Postal Code", "Tags"}) {
    writer.add(name);
  }
  // The column is left out only when exactly one type is named. The same flag decides about the
  // cell in each row below, which keeps the rows as wide as the header.
  if (multi) writer.add("Line Type");
  writer.end_row();
  for (const sqlite::Row& row : rows) {
    if (row[phone].view().empty()) continue;
    // The list below holds only views, so the cleaned number needs a named string that lives until
    // its cell is written.
    const std::string international = clean_phone(row[phone].view());
    for (const std::string_view cell : {row[company].view(), std::string_view(international),
                                        row[email].view(), row[website].view(), row[address].view(),
                                        row[city].view(), row[state].view(), row[postal].view()}) {
      writer.add(cell);
    }
    writer.add(validation::ghl_tag(row[line_type].optional_text()));
    if (multi) writer.add(shown_line_type(row));
    writer.end_row();
  }
  return body;
}

// The line type and carrier cells go only into a file where some lead has a line type, which is
// known at the end; so each record's two last cells are kept apart until then.
std::string standard_csv(sqlite::Cursor rows) {
  std::vector<std::string> records;
  std::vector<std::string> tails;
  bool lines = false;
  for (const sqlite::Row& row : rows) {
    std::string& record = records.emplace_back();
    csv::SafeWriter writer(record);
    for (std::size_t column = company; column <= reviews; ++column) writer.add(row[column].view());
    std::string& tail = tails.emplace_back();
    csv::SafeWriter tail_writer(tail);
    // A lead without a phone gets a blank cell here, since "Not checked" would suggest a number
    // still waiting for its check.
    tail_writer.add(row[phone].view().empty() ? "" : shown_line_type(row));
    tail_writer.add(row[carrier].view());
    lines = lines || !row[line_type].view().empty();
  }
  std::string body(utf8::BOM);
  csv::SafeWriter writer(body);
  // These names must stand in the order of the columns from company to reviews, because the cells
  // below them are written by position.
  for (const std::string_view name : clean_leads::GHL_COLUMNS) writer.add(name);
  if (lines) {
    writer.add("Line Type");
    writer.add("Carrier");
  }
  writer.end_row();
  for (std::size_t i = 0; i < records.size(); ++i) {
    body += records[i];
    // The record and its tail come from separate writers that each began a fresh record, so
    // neither wrote the comma between them. Neither was ended either, which is why the line end is
    // added by hand.
    if (lines) body.append(",").append(tails[i]);
    body += "\r\n";
  }
  return body;
}

}  // namespace

std::string niche_slug(std::string_view niche) {
  std::string slug;
  bool gap = false;
  for (const char c : text::lower(niche)) {
    if (text::is_ascii_digit(c) || (c >= 'a' && c <= 'z')) {
      // The hyphen is held back until the next kept character arrives, so a run of others gives
      // one hyphen and a run at either end gives none.
      if (gap && !slug.empty()) slug += '-';
      slug += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return slug;
}

ExportFile export_leads(sqlite::Connection& connection, const core::Query& params,
                        std::string_view stamp) {
  const LeadFilter filter = lead_filters(params);
  const std::string_view format = core::first_value(params, "format");
  const std::string label = label_of(connection, core::first_value(params, "job"));
  const std::vector<std::string> selection = named_types(core::first_value(params, "line"));
  const std::string kind = kind_of(selection);
  // The condition's placeholders are positional, so the filter's parameters are passed on in the
  // order in which lead_filters collected them.
  sqlite::Cursor rows =
      connection.query("SELECT " + std::string(EXPORT_COLUMNS) + " FROM leads WHERE " +
                           filter.condition + " ORDER BY id",
                       filter.parameters);
  const std::string csv = "text/csv; charset=utf-8";
  if (format == "phones") {
    return {label + kind + "phones-" + std::string(stamp) + ".txt", "text/plain; charset=utf-8",
            phone_list(std::move(rows))};
  }
  if (format == "ghl_ready") {
    // For a plumbing job with only mobile chosen, the name runs "plumbing-sms-mobiles-ghl-" and
    // then the stamp; with no type chosen it runs "plumbing-leads-ghl-".
    return {label + (kind.empty() ? "leads-" : kind) + "ghl-" + std::string(stamp) + ".csv", csv,
            ghl_ready(std::move(rows), selection.size() != 1)};
  }
  return {label + kind + "leads-" + std::string(stamp) + ".csv", csv,
          standard_csv(std::move(rows))};
}

}  // namespace qm::leads
