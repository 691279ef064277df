#include "engine/runner/filerunner/results.h"

#include <system_error>

#include <fmt/core.h>
#include <unistd.h>

#include "common/csv.h"
#include "common/error.h"
#include "common/files.h"
#include "engine/listing/entry.h"

namespace qm::filerunner {
namespace {

bool needsQuotes(std::string_view field) {
  if (!field.empty() && (field.front() == ' ' || field.front() == '\t')) return true;
  return field.find_first_of(",\"\r\n") != std::string_view::npos;
}

// The end of the last whole record: after a line feed outside quotes.
std::size_t endOfLastRecord(std::string_view text) {
  std::size_t end = 0;
  bool fieldStart = true;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') continue;
      if (i + 1 < text.size() && text[i + 1] == '"') {
        ++i;
      } else {
        quoted = false;
      }
    } else if (fieldStart && c == '"') {
      quoted = true;
      fieldStart = false;
    } else if (c == ',') {
      fieldStart = true;
    } else if (c == '\n') {
      end = i + 1;
      fieldStart = true;
    } else {
      fieldStart = false;
    }
  }
  return end;
}

class ResultsWriter final : public trawl::ResultWriter {
 public:
  explicit ResultsWriter(WriterSettings settings) : settings_(std::move(settings)) {}

  void Run(const Context& /*context*/, trawl::ResultStream& results) override {
    // Everything that reaches the stream is saved: it closes when the engine stops.
    while (std::optional<trawl::Result> result = results.receive()) write(*result);
  }

 private:
  static void collect(const trawl::DataPtr& data, std::vector<const listing::Entry*>& entries) {
    if (!data) return;
    if (const auto* list = dynamic_cast<const trawl::RecordList*>(data.get())) {
      for (const trawl::DataPtr& record : list->Records) collect(record, entries);
    } else if (const auto* entry = dynamic_cast<const listing::Entry*>(data.get())) {
      entries.push_back(entry);
    } else {
      throw std::runtime_error(fmt::format("unexpected data type: {}", typeid(*data).name()));
    }
  }

  void write(const trawl::Result& result) {
    std::vector<const listing::Entry*> entries;
    collect(result.Data, entries);
    if (entries.empty()) return;
    std::string bytes;
    std::vector<std::string> keys;
    for (const listing::Entry* entry : entries) {
      std::string key = entry->IdentityKey();
      if (!key.empty() && settings_.Written.contains(key)) {
        keys.push_back(std::move(key));
        continue;
      }
      if (settings_.WriteHeader) {
        bytes += CsvRecordText(entry->CsvHeaders());
        settings_.WriteHeader = false;
      }
      bytes += CsvRecordText(entry->CsvRow());
      if (!key.empty()) settings_.Written.insert(key);
      keys.push_back(std::move(key));
    }
    if (!bytes.empty()) {
      settings_.File.write_all(bytes);
      if (settings_.Sync) settings_.File.sync();
    }
    if (settings_.Tracker) settings_.Tracker->PlacesWritten(keys);
    if (settings_.ExitMonitor)
      settings_.ExitMonitor->IncrPlacesCompleted(static_cast<int>(entries.size()));
  }

  WriterSettings settings_;
};

}  // namespace

std::string CsvRecordText(const std::vector<std::string>& fields) {
  std::string out;
  std::string_view gap;
  for (const std::string& field : fields) {
    out += gap;
    gap = ",";
    if (!needsQuotes(field)) {
      out += field;
      continue;
    }
    out += '"';
    for (const char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

std::uint64_t RepairResults(const fs::path& path) {
  try {
    const std::optional<std::string> content = files::try_read(path);
    if (!content) return 0;
    const std::size_t end = endOfLastRecord(*content);
    if (end == content->size()) return 0;
    if (::truncate(path.c_str(), static_cast<off_t>(end)) != 0)
      throw_errno("truncate " + path.string());
    const Descriptor file = files::open_for_append(path);
    file.sync();
    return content->size() - end;
  } catch (const std::exception&) {
    rethrow_with_context("repair incomplete result record");
  }
}

ExistingResults ReadExistingResults(const fs::path& path) {
  ExistingResults existing;
  const std::optional<std::string> content = files::try_read(path);
  if (!content || content->empty()) return existing;
  existing.Empty = false;
  csv::Reader reader(*content);
  csv::Record record;
  std::optional<std::size_t> dataId, cid, placeId, link;
  const auto field = [&](const std::optional<std::size_t>& column) -> std::string_view {
    return column && *column < record.size() ? record[*column] : std::string_view();
  };
  bool header = true;
  while (true) {
    try {
      if (!reader.next(record)) break;
    } catch (const csv::MalformedRecord&) {
      continue;
    }
    if (header) {
      header = false;
      for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] == "data_id") dataId = i;
        if (record[i] == "cid") cid = i;
        if (record[i] == "place_id") placeId = i;
        if (record[i] == "link") link = i;
      }
      continue;
    }
    std::string key =
        listing::IdentityKeyOf(field(dataId), field(cid), field(placeId), field(link));
    if (!key.empty()) existing.Keys.insert(std::move(key));
  }
  return existing;
}

std::shared_ptr<trawl::ResultWriter> NewResultsWriter(WriterSettings settings) {
  return std::make_shared<ResultsWriter>(std::move(settings));
}

}  // namespace qm::filerunner
