#include "trawl/adapters/writers/csvwriter/csvwriter.h"

#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

#include "common/csv.h"
#include "common/handle.h"

namespace qm::trawl::csvwriter {
namespace {

std::string typeName(const std::type_info& type) {
  int status = 0;
  const Handle<char, std::free> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status));
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

class DescriptorEncoder final : public CsvEncoder {
 public:
  explicit DescriptorEncoder(const Descriptor& out) : out_(out) {}

  void Write(const std::vector<std::string>& record) override { buffer_ += RecordText(record); }

  void Flush() override {
    if (buffer_.empty()) return;
    out_.write_all(buffer_);
    buffer_.clear();
  }

 private:
  const Descriptor& out_;
  std::string buffer_;
};

class CsvWriter final : public ResultWriter {
 public:
  explicit CsvWriter(std::shared_ptr<CsvEncoder> encoder) : encoder_(std::move(encoder)) {}

  void Run(const Context&, ResultStream& results) override {
    // Results that a worker handed over are written even while the run ends: only the stream's
    // end stops the writer, so that nothing that was sent is lost.
    while (std::optional<Result> result = results.receive()) {
      if (!result->Data) continue;
      ForEachRecord(result->Data, [this](const ResultData& data) { write(data); });
      encoder_->Flush();
    }
    encoder_->Flush();
  }

 private:
  void write(const ResultData& data) {
    const auto* record = dynamic_cast<const CsvRecord*>(&data);
    if (!record) throw UnexpectedDataType(data);
    if (!headerWritten_) {
      encoder_->Write(record->CsvHeaders());
      headerWritten_ = true;
    }
    encoder_->Write(record->CsvRow());
  }

  std::shared_ptr<CsvEncoder> encoder_;
  bool headerWritten_ = false;
};

}  // namespace

UnexpectedDataType::UnexpectedDataType(const ResultData& data)
    : std::runtime_error("unexpected data type: " + typeName(typeid(data))) {}

std::string RecordText(const std::vector<std::string>& record) {
  std::string out;
  // Quoting a leading blank keeps it from readers that trim.
  csv::Writer(out, "\n", true).write(record);
  return out;
}

std::unique_ptr<CsvEncoder> NewDescriptorEncoder(const Descriptor& out) {
  return std::make_unique<DescriptorEncoder>(out);
}

std::shared_ptr<ResultWriter> NewCsvWriter(std::shared_ptr<CsvEncoder> encoder) {
  return std::make_shared<CsvWriter>(std::move(encoder));
}

}  // namespace qm::trawl::csvwriter
