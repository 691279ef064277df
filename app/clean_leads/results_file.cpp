#include "app/clean_leads/results_file.h"

#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "common/csv.h"
#include "common/descriptor.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::clean_leads {
namespace {

// The text of a results file a block at a time, each checked to be UTF-8, without a leading
// byte-order mark. Blocks that stay small stay in the caches, and a file of any size costs only
// them in memory.
class ResultsText {
 public:
  explicit ResultsText(const std::filesystem::path& path) : path_(path) {
    try {
      file_ = files::open_for_reading(path);
    } catch (const std::system_error& error) {
      throw InputError(error.what());
    }
  }

  // Appends the next block to `out`; false at the end of the file.
  bool more(std::string& out) {
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    const std::size_t start = out.size();
    out += pending_;
    const std::size_t old = out.size();
    out.resize(old + BLOCK);
    std::size_t got = 0;
    try {
      got = file_.read_some(std::span(out).subspan(old)).size();
    } catch (const std::system_error& error) {
      throw InputError(fmt::format("cannot read {}: {}", path_.string(), error.code().message()));
    }
    out.resize(old + got);
    const bool ended = got == 0;
    const std::string_view fresh = std::string_view(out).substr(start);
    const std::size_t valid = utf8::valid_prefix(fresh);
    // A character cut by the end of the block is checked with the next block.
    if (valid < fresh.size() && (ended || fresh.size() - valid > 3)) {
      throw InputError(fmt::format("cannot read {}: not UTF-8 text (byte {} is invalid)",
                                   path_.string(), checked_ + valid));
    }
    pending_ = fresh.substr(valid);
    out.resize(start + valid);
    checked_ += valid;
    if (at_start_ && valid > 0) {
      at_start_ = false;
      if (std::string_view(out).substr(start).starts_with(utf8::BOM)) {
        out.erase(start, utf8::BOM.size());
      }
    }
    return !ended;
  }

 private:
  std::filesystem::path path_;
  Descriptor file_;
  std::string pending_;      // read, but not yet known to be whole characters
  std::size_t checked_ = 0;  // bytes of the file found valid so far
  bool at_start_ = true;
};

}  // namespace

void read_results(const std::filesystem::path& path,
                  const std::function<void(const RawRow&)>& visit) {
  ResultsText text(path);
  csv::StreamReader reader([&text](std::string& out) { return text.more(out); });
  csv::Record record;
  std::optional<Header> header;
  while (reader.next(record)) {
    if (record.empty()) continue;
    if (!header) {
      header.emplace(std::vector<std::string>(record.begin(), record.end()));
      continue;
    }
    visit(RawRow(*header, record));
  }
}

}  // namespace qm::clean_leads
