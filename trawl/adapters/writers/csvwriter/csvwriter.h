// A result writer that writes CSV records.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/descriptor.h"
#include "trawl/writer.h"

namespace qm::trawl::csvwriter {

// "unexpected data type: <the data's type>".
class UnexpectedDataType : public std::runtime_error {
 public:
  explicit UnexpectedDataType(const ResultData& data);
};

// One record as the writer writes it: a field with a comma, a double quote or a line break, or
// one that starts with white space, is enclosed in double quotes with inner quotes doubled; a
// line feed ends the record.
std::string RecordText(const std::vector<std::string>& record);

// Where the writer's records go. For one thread at a time.
class CsvEncoder {
 public:
  virtual ~CsvEncoder() = default;

  // Buffers one record, which ends with a line feed.
  virtual void Write(const std::vector<std::string>& record) = 0;
  // Hands what was buffered to the file or stream; throws when it cannot.
  virtual void Flush() = 0;
};

// Writes records to a descriptor, which must outlive the encoder and which it does not close.
std::unique_ptr<CsvEncoder> NewDescriptorEncoder(const Descriptor& out);

// Writes the header row of the results' record type before the first row, then each result's
// rows, and flushes after each result. A result whose data has no CSV form fails the writer with
// UnexpectedDataType, "unexpected data type: <type>"; a result without data is skipped.
std::shared_ptr<ResultWriter> NewCsvWriter(std::shared_ptr<CsvEncoder> encoder);

}  // namespace qm::trawl::csvwriter
