// The cleaning tool: whole results files to a CRM import file and a list of phones to check.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace qm::clean_leads {

struct ToolOptions {
  std::vector<std::filesystem::path> input;  // at least one
  std::optional<std::string> include;
  std::optional<std::string> exclude;
  bool no_website = false;
  bool keep_closed = false;
  std::string country = "us";
  std::filesystem::path outdir = "leads";
  std::optional<std::string> name;  // the base of the output names; else the first input's stem
};

// Cleans the rows of all inputs in one pass, with repeats recognised across them, and writes
// <outdir>/<base>_ghl.csv (the kept rows under the CRM columns) and <outdir>/<base>_phones.txt
// (their phones that are not toll-free), replacing them, then the summary to `out`. An input that
// cannot be read or is no UTF-8 text throws InputError before anything is written; a failure to
// write throws std::system_error.
void run_tool(const ToolOptions& options, std::ostream& out);

}  // namespace qm::clean_leads
