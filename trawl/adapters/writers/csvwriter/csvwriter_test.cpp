#include "trawl/adapters/writers/csvwriter/csvwriter.h"

#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/files.h"

namespace qm::trawl::csvwriter {
namespace {

struct Place final : CsvRecord {
  Place(std::string name, std::string phone) : fields{std::move(name), std::move(phone)} {}
  std::vector<std::string> CsvHeaders() const override { return {"title", "phone"}; }
  std::vector<std::string> CsvRow() const override { return fields; }
  std::vector<std::string> fields;
};

struct Other final : ResultData {};

// Sends `data` through a writer on a file and returns the file's text, or the writer's error.
std::string written(const std::vector<DataPtr>& data) {
  files::TempDir folder;
  const Descriptor file = files::open_truncated(folder / "out.csv");
  const std::shared_ptr<ResultWriter> writer = NewCsvWriter(NewDescriptorEncoder(file));
  ResultStream results;
  std::string error;
  std::jthread running([&] {
    try {
      writer->Run({}, results);
    } catch (const UnexpectedDataType& failure) {
      error = failure.what();
    }
  });
  try {
    for (const DataPtr& item : data) results.send(Result{nullptr, item});
  } catch (const ChannelClosed&) {
  }
  results.close();
  running.join();
  return error.empty() ? files::read(folder / "out.csv") : error;
}

TEST(CsvWriter, WritesTheHeaderBeforeTheFirstRowAndEachRecord) {
  EXPECT_EQ(written({}), "");
  EXPECT_EQ(written({nullptr}), "");
  EXPECT_EQ(
      written({std::make_shared<Place>("Joe's, Plumbing", "+1 555"),
               std::make_shared<RecordList>(std::vector<DataPtr>{
                   std::make_shared<Place>("A \"B\"", ""), std::make_shared<Place>(" x", "2")})}),
      "title,phone\n\"Joe's, Plumbing\",+1 555\n\"A \"\"B\"\"\",\n\" x\",2\n");
}

TEST(CsvWriter, QuotesWhatNeedsIt) {
  EXPECT_EQ(RecordText({"plain", "a,b", "say \"hi\"", "x\ny", "cr\r", " lead", "\ttab", ""}),
            "plain,\"a,b\",\"say \"\"hi\"\"\",\"x\ny\",\"cr\r\",\" lead\",\"\ttab\",\n");
  EXPECT_EQ(RecordText({""}), "\"\"\n");
}

TEST(CsvWriter, FailsOnDataWithoutACsvForm) {
  EXPECT_THAT(written({std::make_shared<Place>("a", "b"), std::make_shared<Other>()}),
              ::testing::MatchesRegex("unexpected data type: .*Other"));
}

}  // namespace
}  // namespace qm::trawl::csvwriter
