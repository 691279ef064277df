/*
 * Checks how ResultsReader turns a growing raw.csv into records, mostly by writing bytes into a
 * temporary folder and reading them back. Folder pairs that file with a reader, and drain repeats
 * reads until nothing moves, so a test can compare everything that came out. The reader's progress
 * lives in a state file beside the data, and the tests inspect, plant or spoil that file to show
 * when reading resumes, repeats or starts over.
 */
#include "app/server/running/results_reader.h"

#include <gmock/gmock.h>

#include "app/server/running/test_fixture.h"
#include "common/files.h"

namespace qm::running {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Records = std::vector<std::vector<std::string>>;

// Gives each record one cell per header column, with a missing cell as an empty string, so that
// records compare as plain vectors.
Records records_of(const NewRows& rows) {
  Records out;
  for (const clean_leads::RawRow& row : rows.rows()) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < row.header().size(); ++i) {
      cells.emplace_back(row.cell(i).value_or(""));
    }
    out.push_back(std::move(cells));
  }
  return out;
}

// Reads until a read brings nothing and leaves the offset where it was.
Records drain(const ResultsReader& reader) {
  Records all;
  while (true) {
    // Taken before the read, because a read can move the offset without bringing a row, for
    // instance past a malformed record. Stopping at the first empty read would then lose the rows
    // behind it.
    const std::uint64_t before = reader.stored_offset();
    const ReadResult read = reader.read_new_rows();
    for (auto& record : records_of(*read.rows)) all.push_back(std::move(record));
    if (read.rows->empty() && reader.stored_offset() == before) return all;
  }
}

struct Folder {
  files::TempDir dir;
  // Initialized from dir, so dir has to stay declared above it.
  ResultsReader reader{dir.path()};
  void write(std::string_view bytes) const { files::replace(dir / "raw.csv", bytes); }
};

// The third record holds doubled quotes and a line break inside quotes, and the last ends in the
// invalid byte FF.
const std::string CONTENT = std::string("\xEF\xBB\xBF") + fixture::RESULTS_HEADER +
                            fixture::place_row("US-TX-1", 1) + fixture::place_row("US-TX-2", 2) +
                            "US-TX-3,,\"quoted \"\"and\"\"\r\nbroken\",,,,,,,,,,\n" +
                            fixture::place_row("US-TX-3", 3, "Caf\xC3\xA9\xFF");

TEST(ResultsReader, AFileCutAtAnyByteYieldsTheSameRecords) {
  Folder whole;
  whole.write(CONTENT);
  const Records expected = drain(whole.reader);
  ASSERT_EQ(expected.size(), 4);
  // The two bytes of the accented letter survive, while FF becomes the three-byte replacement
  // character.
  EXPECT_EQ(expected[3][3], "Caf\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(expected[0][2], "Pipe Co 1, \"Best\"");
  EXPECT_EQ(expected[2][2], "quoted \"and\"\r\nbroken");

  // The first drain sees only the prefix and the second the whole file. Together they must equal
  // one uncut read, so a record cut in half may be neither lost nor delivered twice. Cuts at 0 and
  // at the full size are included.
  for (std::size_t cut = 0; cut <= CONTENT.size(); ++cut) {
    Folder folder;
    folder.write(CONTENT.substr(0, cut));
    Records got = drain(folder.reader);
    folder.write(CONTENT);
    for (auto& record : drain(folder.reader)) got.push_back(std::move(record));
    ASSERT_EQ(got, expected) << "cut at " << cut;
  }
}

TEST(ResultsReader, AMalformedRecordIsSkippedAlone) {
  Folder folder;
  folder.write(std::string(fixture::RESULTS_HEADER) + fixture::place_row("US-TX-1", 1) +
               "US-TX-2,a\rb,,,,,,,,,,,\n" + "too,few\n\n" + fixture::place_row("US-TX-3", 3));
  const Records got = drain(folder.reader);
  ASSERT_EQ(got.size(), 2);
  EXPECT_EQ(got[0][0], "US-TX-1");
  EXPECT_EQ(got[1][0], "US-TX-3");
}

TEST(ResultsReader, HeldBackStateIsReadAgainUntilSaved) {
  Folder folder;
  folder.write(std::string(fixture::RESULTS_HEADER) + fixture::place_row("US-TX-1", 1) +
               "US-TX-2,par");
  // A deferred read hands its new state back in pending instead of storing it, so the next read
  // brings the same row again.
  ReadResult first = folder.reader.read_new_rows(/*defer=*/true);
  EXPECT_EQ(first.rows->rows().size(), 1);
  EXPECT_FALSE(files::exists(folder.reader.state_path()));
  ReadResult again = folder.reader.read_new_rows(/*defer=*/true);
  EXPECT_EQ(again.rows->rows().size(), 1);
  save_import_state(*again.pending);
  // The offset stops after the last complete row and leaves out the unfinished "US-TX-2,par".
  EXPECT_EQ(folder.reader.stored_offset(),
            std::string(fixture::RESULTS_HEADER).size() + fixture::place_row("US-TX-1", 1).size());
  EXPECT_TRUE(folder.reader.read_new_rows().rows->empty());
  EXPECT_EQ(json::write(json::load(folder.reader.state_path()).at("header").at(0), json::COMPACT),
            "\"input_id\"");
}

TEST(ResultsReader, GivesUpARecordThatNeverEnds) {
  Folder folder;
  // An open quote swallows every line feed after it.
  const std::string endless = "\"" + std::string(MAX_RECORD, 'x') + "\nmore";
  folder.write(std::string(fixture::RESULTS_HEADER) + endless);
  // Planted so that reading starts right behind the header line.
  files::replace(folder.reader.state_path(),
                 "{\"offset\": " + std::to_string(std::strlen(fixture::RESULTS_HEADER)) +
                     ", \"header\": [\"input_id\"]}");
  EXPECT_TRUE(folder.reader.read_new_rows(/*defer=*/true).rows->empty());
  // One quote, MAX_RECORD letters and one line feed are skipped, hence the 2; "more" stays unread.
  // This offset is stored although the read was deferred.
  EXPECT_EQ(folder.reader.stored_offset(), std::strlen(fixture::RESULTS_HEADER) + MAX_RECORD + 2);

  Folder small;
  // An unfinished first record of 1002 bytes is left waiting, and no state is written.
  small.write("\"" + std::string(1000, 'x') + "\n");
  EXPECT_TRUE(small.reader.read_new_rows().rows->empty());
  EXPECT_FALSE(files::exists(small.reader.state_path()));
}

TEST(ResultsReader, StartsOverWhenTheFileIsReplacedOrTheStateIsBad) {
  Folder folder;
  EXPECT_TRUE(folder.reader.read_new_rows().rows->empty());
  EXPECT_FALSE(files::exists(folder.reader.state_path()));
  folder.write(std::string(fixture::RESULTS_HEADER) + fixture::place_row("US-TX-1", 1) +
               fixture::place_row("US-TX-2", 2));
  EXPECT_EQ(drain(folder.reader).size(), 2);
  // The new file has 31 bytes, fewer than the stored offset, so reading restarts at 0 and takes
  // the new header.
  folder.write(std::string("input_id,title\n") + "US-TX-9,Shorter\n");
  EXPECT_THAT(drain(folder.reader), ElementsAre(ElementsAre("US-TX-9", "Shorter")));
  files::replace(folder.reader.state_path(), "not json");
  // State that cannot be parsed counts as offset 0, so the one row is read again.
  EXPECT_EQ(folder.reader.stored_offset(), 0);
  EXPECT_EQ(drain(folder.reader).size(), 1);
}

}  // namespace
}  // namespace qm::running
