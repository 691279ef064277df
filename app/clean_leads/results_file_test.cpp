/*
 * Writes a file to a temporary folder, reads it back with read_results and compares the table of
 * cells or the error. The contents are built to exceed one block, so that characters and byte
 * counts have to carry over from one block to the next.
 */
#include "app/clean_leads/results_file.h"

#include <gtest/gtest.h>

#include "common/csv.h"
#include "common/files.h"

namespace qm::clean_leads {
namespace {

using Table = std::vector<std::vector<std::string>>;

// The file is read a megabyte at a time.
constexpr std::size_t BLOCK = std::size_t{1} << 20;

class ReadResults : public testing::Test {
 protected:
  Table read(const std::string& content) {
    files::replace(path(), content);
    Table rows;
    read_results(path(), [&](const RawRow& row) {
      std::vector<std::string>& cells = rows.emplace_back();
      for (std::size_t at = 0; at < row.header().size(); ++at) {
        // The row is valid during the call only, so its cells are copied. "(null)" tells a missing
        // cell from an empty one.
        cells.emplace_back(row.cell(at).value_or("(null)"));
      }
    });
    return rows;
  }

  std::filesystem::path path() const { return folder_ / "raw.csv"; }

  files::TempDir folder_;
};

TEST_F(ReadResults, ReadsAFileOfManyBlocksAsAWhole) {
  std::string content = "\xEF\xBB\xBFtitle,notes\r\n";
  csv::Writer writer(content);
  Table expected;
  const auto add = [&](std::vector<std::string> cells) {
    writer.write(cells);
    expected.push_back(std::move(cells));
  };
  for (const std::size_t end : {BLOCK, 2 * BLOCK}) {
    for (int n = 0; content.size() + 100 < end; ++n) {
      add({"Plumber " + std::to_string(n), "a \"quoted\"\r\nnote, on two lines"});
    }
    // A character cut by the end of the block.
    add({std::string(end - 1 - content.size(), 'x') + "\u00E9", "after"});
  }
  add({"Last", ""});
  EXPECT_EQ(read(content), expected);
}

TEST_F(ReadResults, NamesTheFirstInvalidByteWhereverItIs) {
  std::string content = "title,notes\n";
  while (content.size() < BLOCK + 10) content += "Plumber,note\n";
  // "Caf" takes offsets 0 to 2 of the appended text, so the bad byte is at 3. In the second case
  // the file ends inside a character.
  const std::size_t invalid = content.size() + 3;
  const std::pair<std::string, std::size_t> cases[] = {
      {content + "Caf\xE9,x\n", invalid},
      {content + "Caf\xC3", invalid},
  };
  for (const auto& [text, byte] : cases) {
    try {
      read(text);
      ADD_FAILURE() << byte;
    } catch (const InputError& error) {
      EXPECT_EQ(error.what(), "cannot read " + path().string() + ": not UTF-8 text (byte " +
                                  std::to_string(byte) + " is invalid)");
    }
  }
}

}  // namespace
}  // namespace qm::clean_leads
