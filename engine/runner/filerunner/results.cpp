#include "engine/runner/filerunner/results.h"

#include <atomic>
#include <functional>
#include <system_error>

#include <unistd.h>

#include "common/csv.h"
#include "common/error.h"
#include "common/files.h"
#include "engine/listing/entry.h"
#include "trawl/adapters/writers/csvwriter/csvwriter.h"

namespace qm::filerunner {
namespace {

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

class FileWriter final : public ResultsWriter {
 public:
  explicit FileWriter(WriterSettings settings) : settings_(std::move(settings)) {}

  std::uint64_t PlacesWritten() const override { return placesWritten_; }

  void Run(const Context& /*context*/, trawl::ResultStream& results) override {
    // Everything that reaches the stream is saved: it closes when the engine stops.
    while (std::optional<trawl::Result> result = results.receive()) write(*result);
  }

 private:
  void write(const trawl::Result& result) {
    std::vector<const listing::Entry*> entries;
    trawl::ForEachRecord(result.Data, [&](const trawl::ResultData& data) {
      const auto* entry = dynamic_cast<const listing::Entry*>(&data);
      if (!entry) throw trawl::csvwriter::UnexpectedDataType(data);
      entries.push_back(entry);
    });
    if (entries.empty()) return;
    std::string bytes;
    std::uint64_t rows = 0;
    std::vector<std::string> keys;
    for (const listing::Entry* entry : entries) {
      // The place's own identity keeps it from being written twice; its search knows it by the
      // key of its link, which the tracker is told.
      const std::string identity = entry->IdentityKey();
      std::string found = entry->FoundByKey();
      const bool written = (!identity.empty() && settings_.Written.contains(identity)) ||
                           (!found.empty() && settings_.Written.contains(found));
      if (!written) {
        if (settings_.WriteHeader) {
          bytes += trawl::csvwriter::RecordText(entry->CsvHeaders());
          settings_.WriteHeader = false;
        }
        bytes += trawl::csvwriter::RecordText(entry->CsvRow());
        ++rows;
        for (const std::string& key : {identity, found}) {
          if (!key.empty()) settings_.Written.insert(key);
        }
      }
      keys.push_back(std::move(found));
    }
    if (!bytes.empty()) {
      settings_.File.write_all(bytes);
      if (settings_.Sync) settings_.File.sync();
      placesWritten_ += rows;
    }
    if (settings_.Tracker) settings_.Tracker->PlacesWritten(keys);
    if (settings_.ExitMonitor)
      settings_.ExitMonitor->IncrPlacesCompleted(static_cast<int>(entries.size()));
  }

  WriterSettings settings_;
  std::atomic<std::uint64_t> placesWritten_ = 0;
};

struct Scan {
  std::uint64_t wholeRecords = 0;  // bytes, from the start
  std::uint64_t size = 0;
};

// Reads the file in blocks of whole records, which `visit` gets in order, so that a large file
// costs no more memory than a block. A missing file is empty.
Scan scanRecords(const fs::path& path, const std::function<void(std::string_view)>& visit) {
  Scan scan;
  if (!files::exists(path)) return scan;
  const Descriptor file = files::open_for_reading(path);
  std::vector<char> chunk(std::size_t{1} << 20);
  std::string buffer;
  for (;;) {
    const std::string_view piece = file.read_some(chunk);
    if (piece.empty()) break;
    scan.size += piece.size();
    buffer += piece;
    // The buffer starts at a record's start, where the scanner's state is known.
    const std::size_t end = endOfLastRecord(buffer);
    if (end == 0) continue;
    visit(std::string_view(buffer).substr(0, end));
    scan.wholeRecords += end;
    buffer.erase(0, end);
  }
  return scan;
}

}  // namespace

std::uint64_t RepairResults(const fs::path& path) {
  try {
    const Scan scan = scanRecords(path, [](std::string_view) {});
    if (scan.wholeRecords == scan.size) return 0;
    if (::truncate(path.c_str(), static_cast<off_t>(scan.wholeRecords)) != 0) {
      throw_errno("truncate " + path.string());
    }
    const Descriptor file = files::open_for_append(path);
    file.sync();
    return scan.size - scan.wholeRecords;
  } catch (const std::exception&) {
    rethrow_with_context("repair incomplete result record");
  }
}

ExistingResults ReadExistingResults(const fs::path& path) {
  ExistingResults existing;
  std::optional<std::size_t> dataId, cid, placeId, link;
  bool header = true;
  const Scan scan = scanRecords(path, [&](std::string_view block) {
    csv::Reader reader(block);
    csv::Record record;
    const auto field = [&](const std::optional<std::size_t>& column) -> std::string_view {
      return column && *column < record.size() ? record[*column] : std::string_view();
    };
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
      // Both keys of a place, as the writer keeps them.
      for (std::string key :
           {listing::IdentityKeyOf(field(dataId), field(cid), field(placeId), field(link)),
            listing::LinkKey(field(link))}) {
        if (!key.empty()) existing.Keys.insert(std::move(key));
      }
    }
  });
  existing.Empty = scan.size == 0;
  return existing;
}

std::shared_ptr<ResultsWriter> NewResultsWriter(WriterSettings settings) {
  return std::make_shared<FileWriter>(std::move(settings));
}

}  // namespace qm::filerunner
