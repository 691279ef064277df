/*
 * Reads every input through one RowCleaner and collects the kept rows in memory, then writes both
 * output files and last the summary. Nothing on disk is touched until all inputs are read, so an
 * exception from reading leaves earlier results as they were.
 */
#include "app/clean_leads/tool.h"

#include <deque>
#include <utility>

#include <fmt/format.h>
#include <fmt/ostream.h>

#include "app/clean_leads/pipeline.h"
#include "app/clean_leads/results_file.h"
#include "common/csv.h"
#include "common/files.h"

namespace qm::clean_leads {
namespace {

std::string base_name(const ToolOptions& options) {
  if (options.name && !options.name->empty()) return *options.name;
  // Only the last extension goes: "data/a.b.csv" gives "a.b". Needs at least one input, as front()
  // of an empty vector is undefined.
  return options.input.front().filename().stem().string();
}

std::string ghl_csv(const std::deque<CleanRow>& rows) {
  std::string out;
  csv::Writer writer(out);
  writer.write(GHL_COLUMNS);
  for (const CleanRow& row : rows) writer.write(row.ghl_values());
  return out;
}

// Sets `count` to the number of lines written, which is the kept rows less the toll-free ones.
std::string phone_list(const std::deque<CleanRow>& rows, std::size_t& count) {
  std::string out;
  count = 0;
  for (const CleanRow& row : rows) {
    if (row.toll_free) continue;
    out.append(row.phone).append("\n");
    ++count;
  }
  return out;
}

}  // namespace

void run_tool(const ToolOptions& options, std::ostream& out) {
  RowCleaner cleaner(Options{
      .include = keywords(options.include.value_or("")),
      .exclude = keywords(options.exclude.value_or("")),
      .no_website = options.no_website,
      .keep_closed = options.keep_closed,
      .country = options.country,
  });
  // A deque grows without moving the rows it holds.
  std::deque<CleanRow> kept;
  // The order of the inputs matters: of two rows with the same key, the one read first is kept.
  for (const std::filesystem::path& input : options.input) {
    read_results(input, [&](const RawRow& row) {
      if (auto clean = cleaner.clean(row)) kept.push_back(std::move(*clean));
    });
  }
  std::size_t phones = 0;
  const std::string phone_text = phone_list(kept, phones);

  std::filesystem::create_directories(options.outdir);
  // With several inputs the first one names both files.
  const std::string base = base_name(options);
  const std::filesystem::path csv_path = options.outdir / (base + "_ghl.csv");
  const std::filesystem::path phones_path = options.outdir / (base + "_phones.txt");
  files::replace(csv_path, ghl_csv(kept));
  files::replace(phones_path, phone_text);

  // The counts cover all inputs together, since the one cleaner has run over them all.
  const Stats& stats = cleaner.stats();
  fmt::print(out, "Načteno řádků:         {}\n", stats.rows);
  fmt::print(out, "  zavřené:             -{}\n", stats.closed);
  fmt::print(out, "  nesedí --include:    -{}\n", stats.no_match);
  fmt::print(out, "  --exclude:           -{}\n", stats.excluded);
  fmt::print(out, "  mají web (--no-web): -{}\n", stats.has_website);
  fmt::print(out, "  bez/špatný telefon:  -{}\n", stats.no_phone);
  fmt::print(out, "  duplicity:           -{}\n", stats.dup);
  fmt::print(out, "Unikátních kontaktů:   {}\n", stats.kept);
  fmt::print(out, "  z toho toll-free:    {} (nejsou v phones.txt)\n", stats.toll_free);
  fmt::print(out, "  čísel na SMS kontrolu: {}\n", phones);
  fmt::print(out, "→ {}\n→ {}\n", csv_path.string(), phones_path.string());
}

}  // namespace qm::clean_leads
