// The downloads of the lead table: exactly the leads that it shows under the same filters, not
// paged, as a CSV in the CRM's contact-import layout, a CRM-ready CSV with line-type tags, or a
// plain phone list.
#pragma once

#include <string>
#include <string_view>

#include "app/server/leads/filters.h"
#include "common/sqlite.h"

namespace qm::leads {

struct ExportFile {
  std::string name;  // the file name to save it under
  std::string content_type;
  std::string body;  // CSVs begin with a UTF-8 byte-order mark
};

// "Plumber & Heating" → "plumber-heating": lower case, every run of other characters than a-z
// and 0-9 one hyphen, none at the ends.
std::string niche_slug(std::string_view niche);

// The export for the parameters of GET /api/export: the filters, `format` ("phones",
// "ghl_ready", else the standard CSV), `job` (names the file after its niche) and `line` (names
// the file after the chosen types). `stamp` is the local time as YYYYMMDD-HHMM. Every CSV cell
// and every line of the phone list passes csv_safe. Reads only; database errors pass.
ExportFile export_leads(sqlite::Connection& connection, const core::Query& params,
                        std::string_view stamp);

}  // namespace qm::leads
