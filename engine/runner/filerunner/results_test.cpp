/*
 * Tests the results file from both sides: the writer that appends places, and the repair and
 * reading that a resumed run does before it appends. Most files are built with the CSV writer's
 * own RecordText, so the reader meets the form that the writer produces. Where the writer runs, it
 * has a thread of its own, because it blocks on the stream that the test feeds.
 */
#include "engine/runner/filerunner/results.h"

#include <thread>

#include <gtest/gtest.h>

#include "common/files.h"
#include "engine/exiter/exiter.h"
#include "engine/listing/entry.h"
#include "trawl/adapters/writers/csvwriter/csvwriter.h"

namespace qm::filerunner {
namespace {

// It lacks the data id, so the key made from this link differs from the identity key of the place
// it leads to.
const std::string BARE_LINK = "https://maps.test/maps/place/X/data=!4m2!3m1!19sChIJx1";

// An entry made here has no link, so its search and the file both know it by one key, such as
// "data:0x1:0x2".
std::shared_ptr<listing::Entry> place(std::string dataId, std::string title = "T") {
  auto entry = std::make_shared<listing::Entry>();
  entry->DataID = std::move(dataId);
  entry->Title = std::move(title);
  return entry;
}

TEST(Results, RepairCutsATornLastRecordAtEveryByte) {
  files::TempDir dir;
  const std::string whole = "h1,h2\n\"a\nb\",c\nd,\"e\"\"\"\n";
  // The offsets just after each record's line feed. The line feed at offset 8 is inside quotes and
  // ends nothing, so a file of 10 bytes is cut back to 6. At 21 bytes the last record lacks only
  // its line feed, and the file still goes back to 14.
  const std::size_t ends[] = {6, 14, 22};
  for (std::size_t size = 0; size <= whole.size(); ++size) {
    const fs::path path = dir / "raw.csv";
    files::replace(path, whole.substr(0, size));
    RepairResults(path);
    std::size_t expected = 0;
    // The ends ascend, so the last one that fits wins. Below 6 bytes none fits, and the file must
    // come out empty.
    for (const std::size_t end : ends) {
      if (end <= size) expected = end;
    }
    EXPECT_EQ(files::read(path), whole.substr(0, expected)) << "cut at " << size;
  }
  EXPECT_EQ(RepairResults(dir / "missing.csv"), 0u);
}

TEST(Results, ReadsTheIdentitiesOfWrittenPlaces) {
  files::TempDir dir;
  const fs::path path = dir / "raw.csv";
  // The header row has to come first: the reader finds the key columns by their names in it.
  std::string text = trawl::csvwriter::RecordText(listing::CsvColumns());
  listing::Entry byCid;
  byCid.Cid = "77";
  // Found by a link without the data id, which its page gave.
  const std::shared_ptr<listing::Entry> moved = place("0x5:0x6");
  moved->Link = BARE_LINK;
  text += trawl::csvwriter::RecordText(place("0x1:0x2")->CsvRow()) +
          trawl::csvwriter::RecordText(byCid.CsvRow()) +
          trawl::csvwriter::RecordText(moved->CsvRow());
  files::replace(path, text);
  const ExistingResults existing = ReadExistingResults(path);
  EXPECT_FALSE(existing.Empty);
  // Three places give four keys, since the one with a link is kept under its identity and its link
  // key. An empty key is left out.
  EXPECT_EQ(existing.Keys,
            (text::Set{"data:0x1:0x2", "cid:77", "data:0x5:0x6", listing::LinkKey(BARE_LINK)}));
  // A missing file counts as empty, which is what later makes the file run write a header.
  EXPECT_TRUE(ReadExistingResults(dir / "none.csv").Empty);
}

TEST(Results, ReadsAndRepairsFilesLargerThanItsBlocks) {
  files::TempDir dir;
  const fs::path path = dir / "raw.csv";
  std::string text = trawl::csvwriter::RecordText(listing::CsvColumns());
  for (int i = 0; i < 6000; ++i) {
    auto entry = place("0x" + std::to_string(i) + ":0x1");
    // Lengths from 0 to 699 keep the records out of step with the blocks, and the line feed and
    // quotes in each description give the scanner quoted state to carry through.
    entry->Description = std::string(static_cast<std::size_t>(i % 700), 'x') + "\n\"quoted\", line";
    text += trawl::csvwriter::RecordText(entry->CsvRow());
  }
  // The first 30 bytes of a row hold no closing line feed, so the repair must remove exactly these
  // and the place must not be among the 6000 keys.
  const std::string torn =
      trawl::csvwriter::RecordText(place("0xtorn:0x1")->CsvRow()).substr(0, 30);
  files::replace(path, text + torn);
  EXPECT_GT(text.size(), std::size_t{3} << 20) << "the records cross several blocks";
  EXPECT_EQ(RepairResults(path), torn.size());
  EXPECT_EQ(files::size(path), text.size());
  const ExistingResults existing = ReadExistingResults(path);
  EXPECT_EQ(existing.Keys.size(), 6000u);
  EXPECT_TRUE(existing.Keys.contains("data:0x5999:0x1"));
}

TEST(Results, WriterAppendsEachPlaceOnceAndCountsItWritten) {
  files::TempDir dir;
  const fs::path path = dir / "raw.csv";
  files::replace(path, "");
  auto monitor = std::make_shared<exiter::Monitor>();
  auto tracker = std::make_shared<ResumeTracker>(dir / "state.json", resume::State{},
                                                 text::Set{"data:0x9:0x9"});
  // q1 is complete only when all three places are known as written: the tracker starts with the
  // last one, and the writer reports the other two.
  tracker->SearchFinished("q1", {"data:0x1:0x2", "data:0x3:0x4", "data:0x9:0x9"});
  // Its search knows this place by its link, which lacks the data id that its page gave.
  tracker->SearchFinished("q2", {listing::LinkKey(BARE_LINK)});
  const std::shared_ptr<listing::Entry> moved = place("0x5:0x6");
  moved->Link = BARE_LINK;
  auto writer = NewResultsWriter({.File = files::open_for_append(path),
                                  .WriteHeader = true,
                                  .Written = {"data:0x9:0x9"},
                                  .Tracker = tracker,
                                  .ExitMonitor = monitor});
  trawl::ResultStream stream;
  std::jthread running([&] { writer->Run({}, stream); });
  stream.send({nullptr, place("0x1:0x2", "First, Inc.")});
  // The first place of this list was written just before. It adds no row, but its key still goes
  // to the tracker.
  stream.send({nullptr, std::make_shared<trawl::RecordList>(
                            std::vector<trawl::DataPtr>{place("0x1:0x2"), place("0x3:0x4")})});
  stream.send({nullptr, moved});
  // Closing the stream is what ends the writer's loop; without it the join would never return.
  stream.close();
  running.join();
  EXPECT_EQ(tracker->Completed(), (std::set<std::string>{"q1", "q2"}));
  const std::string text = files::read(path);
  EXPECT_TRUE(text.starts_with("input_id,link,title,"));
  EXPECT_NE(text.find("\"First, Inc.\""), std::string::npos);
  // Four line feeds are the header and the rows of 0x1:0x2, 0x3:0x4 and 0x5:0x6. A repeated place
  // or a second header would make five.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
}

TEST(Results, AFailedWriteFailsTheWriter) {
  // On Linux each write to /dev/full fails as if the disk were full. Sync is off, so the error can
  // come only from the write.
  auto writer = NewResultsWriter(
      {.File = files::open_for_append("/dev/full"), .WriteHeader = true, .Sync = false});
  trawl::ResultStream stream;
  std::exception_ptr error;
  std::jthread running([&] {
    try {
      writer->Run({}, stream);
    } catch (...) {
      // An exception that left the thread's function would end the whole process, so it is carried
      // out in a variable, which is read only after the join.
      error = std::current_exception();
    }
  });
  // The stream is not closed here: the join returns because the failed write makes Run throw.
  stream.send({nullptr, place("0x1:0x2")});
  running.join();
  EXPECT_TRUE(error);
}

}  // namespace
}  // namespace qm::filerunner
