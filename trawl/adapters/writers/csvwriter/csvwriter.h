// A result writer that writes CSV records.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/descriptor.h"
#include "trawl/writer.h"

namespace qm::trawl::csvwriter {

// Where the writer's records go. Any thread may use it, one at a time.
class CsvEncoder {
 public:
  virtual ~CsvEncoder() = default;

  // Records end with a line feed. Throws when the bytes cannot be written.
  virtual void Write(const std::vector<std::string>& record) = 0;
  // Returns when all that was written is in the file (or the stream).
  virtual void Flush() = 0;
};

// Writes records to a descriptor, which it does not own, in buffered pieces.
std::unique_ptr<CsvEncoder> NewDescriptorEncoder(const Descriptor& out);

// Writes the header row of the results' record type before the first row, then each result's
// rows, flushing after each result. A result whose data has no CSV form fails the writer with
// "unexpected data type: <type>"; a result without data is skipped.
std::shared_ptr<ResultWriter> NewCsvWriter(std::shared_ptr<CsvEncoder> encoder);

}  // namespace qm::trawl::csvwriter
