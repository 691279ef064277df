// The harness reads files that an engine is still writing.
#include "tests/e2e/engine_harness.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace qm::test {
namespace {

TEST(EngineHarness, ReadsTheWholeRecordsOfAFileThatIsStillWritten) {
  const EngineFolder folder("http://127.0.0.1:1");
  std::vector<std::string> names;
  std::vector<std::string> cells;
  for (int i = 0; i < 36; ++i) {
    names.push_back("c" + std::to_string(i));
    cells.push_back(i == 2 ? "\"Pipe Co,\nSuite 2\"" : "v");
  }
  const std::string header = text::join(names, ",") + "\n";
  const std::string record = text::join(cells, ",") + "\n";
  // Torn after a line feed inside a quoted field, and inside the last field.
  for (const std::string& torn : {record.substr(0, 14), record.substr(0, record.size() - 2)}) {
    folder.write("raw.csv", header + record + torn);
    const std::vector<Row> rows = folder.rows();
    ASSERT_EQ(rows.size(), 1u) << torn;
    EXPECT_EQ(rows[0].at("c2"), "Pipe Co,\nSuite 2");
  }
}

}  // namespace
}  // namespace qm::test
