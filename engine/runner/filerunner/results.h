// The results file of a file run: CSV of the place records, appended to and never rewritten.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/descriptor.h"
#include "common/text.h"
#include "engine/exiter/exiter.h"
#include "engine/runner/filerunner/tracker.h"
#include "trawl/writer.h"

namespace qm::filerunner {

namespace fs = std::filesystem;

// Cuts off what follows the last whole record, which a run that was killed while writing can
// leave. A line feed inside a quoted field does not end a record. Returns the bytes cut. Throws
// "repair incomplete result record: <cause>".
std::uint64_t RepairResults(const fs::path& path);

struct ExistingResults {
  text::Set Keys;  // each place's IdentityKey and FoundByKey (listing::Entry)
  bool Empty = true;
};

// Reads the places of a results file, block by block; a missing file has none.
ExistingResults ReadExistingResults(const fs::path& path);

struct WriterSettings {
  Descriptor File;          // open for appending
  bool WriteHeader = true;  // before the first record
  bool Sync = true;         // each batch to the disk before it counts as written
  text::Set Written;        // places already in the file, which are not written again
  std::shared_ptr<ResumeTracker> Tracker;  // absent without -resume
  std::shared_ptr<exiter::Exiter> ExitMonitor;
};

class ResultsWriter : public trawl::ResultWriter {
 public:
  // The rows written so far, places already in the file not counted. Any thread may ask.
  virtual std::uint64_t PlacesWritten() const = 0;
};

// Writes each result as it comes, in the CSV form of trawl's CSV writer, one write for each result,
// and counts its places as written with the tracker and the completion monitor once they are on
// disk. A failed write ends the run.
std::shared_ptr<ResultsWriter> NewResultsWriter(WriterSettings settings);

}  // namespace qm::filerunner
