// The engine as the app runs it: real Chromium against the Maps stand-in.
#include <set>

#include <gtest/gtest.h>

#include "common/csv.h"
#include "common/descriptor.h"
#include "common/files.h"
#include "common/json.h"
#include "common/testing/clocks.h"
#include "common/text.h"
#include "tests/e2e/engine_harness.h"
#include "tests/standins/maps/maps_standin.h"
#include "tests/standins/socks5/socks5_proxy.h"
#include "trawl/adapters/browsers/playwright/testing/environment.h"

namespace qm::test {
namespace {

// The members are built in the order of their declaration: folder_ takes its address from maps_,
// which therefore has to come before it.
class EngineRun : public testing::Test {
 protected:
  trawl::playwright::testing::BrowserEnvironment browser_;
  MapsStandIn maps_{{"--feed-delay-ms", "60", "--render-delay-ms", "20"}};
  EngineFolder folder_{maps_.url()};
};

// Comparing the size of this set with the number of rows reveals repeats: 31 rows with 30
// identities would mean that one place was written twice.
std::set<std::string> identities(const std::vector<Row>& rows) {
  std::set<std::string> ids;
  for (const Row& row : rows) ids.insert(row.at("data_id"));
  return ids;
}

TEST_F(EngineRun, ScrapesEveryPlaceOnceAndResumesWithoutRepeating) {
  // The input mixes a CRLF line end, an empty line and a search without results. A1 covers places
  // 0 to 13 and A2 places 10 to 23, together 24 different ones; with 1 from A3, none from A4 and 6
  // from A5 that makes 31 rows.
  folder_.write("queries.txt",
                "plumber in Springfield ~at=0 ~count=14 #!# A1\r\n"
                "plumber in Shelbyville ~at=10 ~count=14 #!# A2\n"  // shares four places with A1
                "\n"
                "roofer in Ogdenville ~one #!# A3\n"
                "locksmith in Nowhere ~none #!# A4\n"
                "baker in Capital City ~consent ~count=6 #!# A5\n");
  EXPECT_EQ(folder_.run(AppArguments()), process::ExitStatus{}) << folder_.log();
  const std::vector<Row> rows = folder_.rows();
  EXPECT_EQ(rows.size(), 31u) << folder_.log();
  EXPECT_EQ(identities(rows).size(), rows.size());
  std::map<std::string, int> byInput;
  for (const Row& row : rows) {
    ++byInput[row.at("input_id")];
    EXPECT_FALSE(row.at("title").empty());
    EXPECT_TRUE(row.at("link").starts_with(maps_.url() + "/maps/place/")) << row.at("link");
    EXPECT_FALSE(row.at("cid").empty());
    EXPECT_FALSE(row.at("address").empty());
  }
  // Either search may be the first to write the four shared places, so only the sum is fixed, not
  // the share of each.
  EXPECT_EQ(byInput["A1"] + byInput["A2"], 24);
  EXPECT_EQ(byInput["A3"], 1);
  EXPECT_EQ(byInput["A5"], 6);
  // A4 found nothing and is finished all the same; otherwise each resumed run would search it
  // again.
  EXPECT_EQ(folder_.completed(), (std::set<std::string>{"A1", "A2", "A3", "A4", "A5"}));
  // Searches and places both count as jobs, so 5 searches and 31 places give 36 that succeeded.
  EXPECT_EQ(folder_.statistics(),
            (std::map<std::string, double>{
                {"succeeded", 5 + 31}, {"failed", 0}, {"retried", 0}, {"places", 31}}))
      << folder_.log();
  EXPECT_FALSE(text::contains(folder_.log(), R"("level":"error")")) << folder_.log();
  EXPECT_TRUE(folder_.leftovers().empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "tmp")) << "the driver's temporary folders go";

  // Everything is done: a second run reads nothing from the site and writes nothing.
  const std::string before = files::read(folder_ / "raw.csv");
  const auto searches = maps_.stats().at("search").as_int64();
  EXPECT_EQ(folder_.run(AppArguments()), process::ExitStatus{}) << folder_.log();
  // The whole file is compared, so even a second header or a rewritten row would show.
  EXPECT_EQ(files::read(folder_ / "raw.csv"), before);
  EXPECT_EQ(maps_.stats().at("search").as_int64(), searches);
}

// Maps may link a place without its data id and then move the page to its full address: such a
// search still counts as finished, and a place that a full link found too is written once.
TEST_F(EngineRun, FinishesSearchesWhoseLinksLackTheDataId) {
  // B1 covers places 0 to 7 and B2 places 4 to 11, which makes 12 different ones, and B3 adds 1:
  // 13 rows.
  folder_.write("queries.txt",
                "plumber in Springfield ~bare ~at=0 ~count=8 #!# B1\n"
                "plumber in Shelbyville ~at=4 ~count=8 #!# B2\n"  // shares four places with B1
                "roofer in Ogdenville ~bare ~one #!# B3\n");
  EXPECT_EQ(folder_.run(AppArguments()), process::ExitStatus{}) << folder_.log();
  const std::vector<Row> rows = folder_.rows();
  EXPECT_EQ(rows.size(), 13u) << folder_.log();
  EXPECT_EQ(identities(rows).size(), rows.size());
  // The links of B1 and B3 came without the id, so a value here must have been found after the
  // place was opened. Without it the rows could not be told apart by identity.
  for (const Row& row : rows) EXPECT_FALSE(row.at("data_id").empty()) << row.at("link");
  EXPECT_EQ(folder_.completed(), (std::set<std::string>{"B1", "B2", "B3"}));

  // Searched again, B1 finds only places on file. It knows those by the links on file, all but
  // the four that B2's full links may have written first: those it opens again, and writes none.
  folder_.write("raw.csv.resume.json", R"({"version": 1, "completed_inputs": ["B2", "B3"]})");
  // The count includes the first run's pages, so only the difference tells what the second run
  // opened.
  const auto places = maps_.stats().at("place").as_int64();
  EXPECT_EQ(folder_.run(AppArguments()), process::ExitStatus{}) << folder_.log();
  EXPECT_LE(maps_.stats().at("place").as_int64() - places, 4);
  // The row count is unchanged although B1 was searched again, and B1 is back among the finished
  // searches.
  EXPECT_EQ(folder_.rows().size(), 13u);
  EXPECT_EQ(folder_.completed(), (std::set<std::string>{"B1", "B2", "B3"}));
}

TEST_F(EngineRun, ReadsEmailsAndExtraReviewsAndKeepsPlacesWhoseSiteFails) {
  folder_.write("queries.txt", "dentist in Lakeside ~at=3 ~count=24 #!# E1\n");
  std::vector<std::string> arguments = AppArguments(5, 4);
  arguments.insert(arguments.end(), {"-email", "-extra-reviews"});
  EXPECT_EQ(folder_.run(arguments), process::ExitStatus{}) << folder_.log();
  const std::vector<Row> rows = folder_.rows();
  // All 24 places must be there, including those whose website fails: a failed search for an
  // address may cost the email, not the row.
  ASSERT_EQ(rows.size(), 24u) << folder_.log();
  int withEmail = 0, withSite = 0, extended = 0;
  for (const Row& row : rows) {
    withSite += !row.at("website").empty();
    if (!row.at("emails").empty()) {
      ++withEmail;
      EXPECT_TRUE(text::contains(row.at("emails"), "@"));
    }
    // The extended list must be longer than the plain one for some place. Equal lengths throughout
    // would mean that -extra-reviews had added nothing.
    extended += json::parse(row.at("user_reviews_extended")).as_array().size() >
                json::parse(row.at("user_reviews")).as_array().size();
  }
  EXPECT_GT(withEmail, 0);
  EXPECT_LT(withEmail, withSite) << "some sites fail or have no address";
  EXPECT_GT(extended, 0);
  EXPECT_EQ(folder_.completed(), std::set<std::string>{"E1"});
}

TEST_F(EngineRun, WithoutResumeStartsAfreshAndWritesTheHeaderWithTheFirstRow) {
  // The query has no id of its own, and the two files below pose as the remains of an earlier run.
  folder_.write("queries.txt", "florist in Brockway ~count=3\n");
  folder_.write("raw.csv", "old,bytes\n");
  folder_.write("raw.csv.resume.json", R"({"version":1,"completed_inputs":["x"]})");
  EXPECT_EQ(folder_.run({"-input", "queries.txt", "-results", "raw.csv", "-depth", "1", "-c", "2"}),
            process::ExitStatus{});
  // This also shows that the old line is gone: rows() would take "old,bytes" for the header and
  // throw at the third field of the first record.
  EXPECT_EQ(folder_.rows().size(), 3u);
  EXPECT_TRUE(files::read(folder_ / "raw.csv").starts_with("input_id,link,title,"));
  // The old state names a finished input that has nothing to do with the new results, so a later
  // run with -resume must not find it.
  EXPECT_FALSE(files::exists(folder_ / "raw.csv.resume.json"));
}

// Standard output cannot be synced when it is a pipe or a terminal; only a file on a disk is.
TEST_F(EngineRun, WritesItsRowsToStandardOutputOnAPipe) {
  folder_.write("queries.txt", "florist in Brockway ~count=5 #!# P1\n");
  Pipe rows = Pipe::open();
  // Without -results the rows go to standard output, which is the pipe here, while the errors
  // still go to engine.log.
  const std::unique_ptr<process::Child> engine =
      folder_.start({"-input", "queries.txt", "-depth", "1", "-c", "2"}, {}, rows.write_end.get());
  // The test's own copy of the write end has to be closed. As long as it is open, the pipe never
  // reports its end, and the loop would wait out its 240 s after the engine has gone.
  rows.write_end.close();
  std::string output;
  std::vector<char> buffer(1 << 16);
  // The limit holds for each wait, not for the whole run. The loop reads while the engine is
  // writing, since a full pipe would block the engine.
  while (rows.read_end.wait_readable(240s)) {
    const std::string_view piece = rows.read_end.read_some(buffer);
    // A readable pipe that yields nothing has reached its end: every write end is closed.
    if (piece.empty()) break;
    output += piece;
  }
  EXPECT_EQ(engine->wait_for(10s), process::ExitStatus{}) << folder_.log();
  csv::Reader reader(output);
  csv::Record record;
  std::vector<std::string> inputs;
  while (reader.next(record)) inputs.emplace_back(record.at(0));
  // The first field of each record is collected, so the header must come once, ahead of the five
  // rows.
  EXPECT_EQ(inputs, (std::vector<std::string>{"input_id", "P1", "P1", "P1", "P1", "P1"}))
      << output << folder_.log();
}

// The runs below share one folder and one log. Settings that are refused end with 2, a run that
// fails over its input or its state file with 1, and help with 0.
TEST_F(EngineRun, ExitStatusesTellHowItEnded) {
  folder_.write("queries.txt", "ok\n   #!# 7\n");
  EXPECT_EQ(folder_.run({"-h"}).code, 0);
  EXPECT_TRUE(text::contains(folder_.log(), "\n  -exit-on-inactivity "));
  // This has to stand before the other runs: so far the log holds the help text alone, and what is
  // appended later could contain two dashes.
  EXPECT_FALSE(text::contains(folder_.log(), "--")) << "the flags are taken with one dash";
  EXPECT_EQ(folder_.run({"-nonsense"}).code, 2);
  EXPECT_EQ(folder_.run({"-input", "queries.txt", "-c", "0"}).code, 2);
  // The flags are good here; it is the second line of the file, an id without a query, that ends
  // the run.
  EXPECT_EQ(folder_.run(AppArguments()).code, 1);
  EXPECT_TRUE(text::contains(folder_.log(), R"(invalid query line "#!# 7": empty query text)"));
  EXPECT_EQ(folder_.run({"-input", "missing.txt"}).code, 1);
  // The query file is valid from here on, so the refusals that follow come from the settings.
  folder_.write("queries.txt", "ok\n");
  // This content is checked again after several refused runs, to show that a bad setting is found
  // before the results file is touched.
  folder_.write("raw.csv", "kept\n");
  EXPECT_EQ(
      folder_.run({"-input", "queries.txt", "-results", "raw.csv", "-proxies", "ftp://x:1"}).code,
      2);
  // A proxy that the browser could not use either.
  EXPECT_EQ(folder_
                .run({"-input", "queries.txt", "-results", "raw.csv", "-proxies",
                      "socks5://:pw@127.0.0.1:1080"})
                .code,
            2);
  EXPECT_EQ(folder_.run({"-input", "queries.txt", "-results", "raw.csv", "-fast-mode"}).code, 2);
  EXPECT_TRUE(text::contains(folder_.log(), "geo coordinates are required in fast mode"));
  // The coordinates are given this time, so the zoom is what is left to refuse.
  EXPECT_EQ(folder_
                .run({"-input", "queries.txt", "-results", "raw.csv", "-fast-mode", "-geo",
                      "39.7,-105", "-zoom", "30"})
                .code,
            2);
  // None of the runs since the file was written had -resume, so one that had got as far as
  // starting its results would have replaced this line.
  EXPECT_EQ(files::read(folder_ / "raw.csv"), "kept\n");
  EXPECT_EQ(
      folder_
          .run({"-input", "queries.txt", "-results", "raw.csv", "-resume", "-brindle-api-key", "k"},
               60s, {{"BRINDLE_URL", "http://127.0.0.1:1"}})
          .code,
      2);
  EXPECT_TRUE(text::contains(folder_.log(), "-resume does not support Brindle output"));
  // The other tests write version 1, which is accepted. An unknown version must end the run
  // instead of being read as an empty list, which would search everything again.
  folder_.write("raw.csv.resume.json", R"({"version": 3, "completed_inputs": []})");
  EXPECT_EQ(folder_.run(AppArguments()).code, 1);
  EXPECT_TRUE(text::contains(folder_.log(), "unsupported resume state version: 3"));
  EXPECT_EQ(folder_.run({"-produce"}).code, 2);
  EXPECT_TRUE(text::contains(folder_.log(), "Dsn must be provided when using ProduceOnly"));
  // A setting that only the run mode can judge is a bad setting all the same.
  EXPECT_EQ(folder_
                .run({"-aws-lambda-invoker", "-function-name", "scraper/../other", "-s3-bucket",
                      "b", "-input", "queries.txt", "-aws-access-key", "k", "-aws-secret-key", "s",
                      "-aws-region", "eu-west-1"})
                .code,
            2);
  EXPECT_TRUE(text::contains(folder_.log(), "for -function-name")) << folder_.log();
  // The variable alone selects this mode: there are no arguments, and the run still ends with 0.
  EXPECT_EQ(folder_.run({}, 60s, {{"PLAYWRIGHT_INSTALL_ONLY", "1"}}).code, 0) << folder_.log();
  EXPECT_FALSE(text::contains(folder_.log(), "QM_NO_BROWSER"));
}

TEST_F(EngineRun, AFullDiskEndsTheRunWithStatusOne) {
  folder_.write("queries.txt", "tailor in Hill Valley ~count=4\n");
  // On Linux, /dev/full can be opened for writing, but each write to it fails with ENOSPC. This
  // gives a full disk without filling one.
  EXPECT_EQ(folder_.run({"-input", "queries.txt", "-results", "/dev/full", "-c", "2"}).code, 1)
      << folder_.log();
  EXPECT_TRUE(text::contains(folder_.log(), "No space left on device")) << folder_.log();
  // The failing run must clean up as well: neither the driver nor a browser may outlive it.
  EXPECT_TRUE(folder_.leftovers().empty());
}

TEST_F(EngineRun, FastModeReadsTheLinkedPlacesWithinTheRadiusWithoutABrowser) {
  // The three searches end differently: M1 finds ten places, M2 finds none, and M3 is refused by
  // the site.
  folder_.write("queries.txt",
                "mason in Arvada ~at=0 ~count=10 #!# M1\nmason in Nowhere ~none #!# M2\n"
                "mason in Golden ~sorry #!# M3\n");
  std::vector<std::string> arguments = AppArguments();
  arguments.insert(arguments.end(), {"-fast-mode", "-geo", "39.70,-105.00", "-radius", "7000"});
  // A refused search does not make the whole run fail: the status is still that of success.
  EXPECT_EQ(folder_.run(arguments), process::ExitStatus{}) << folder_.log();
  const std::vector<Row> rows = folder_.rows();
  // Both bounds are needed: no rows would mean that the radius shut out everything, and all ten
  // that it was not applied.
  EXPECT_GT(rows.size(), 0u) << folder_.log();
  EXPECT_LT(rows.size(), 10u) << "the stand-in spreads its places over some 20 km";
  for (const Row& row : rows) {
    EXPECT_EQ(row.at("input_id"), "M1");
    EXPECT_FALSE(row.at("title").empty());
    EXPECT_FALSE(row.at("data_id").empty());
  }
  // M2 is finished because an empty answer is an answer. M3 is left out, so a run with -resume
  // would try it again.
  EXPECT_EQ(folder_.completed(), (std::set<std::string>{"M1", "M2"}));
  EXPECT_TRUE(text::contains(folder_.log(), R"("level":"error")")) << "the refused search";
}

TEST(EngineProxy, ScrapesThroughAnAuthenticatingProxyAndLogsNoPassword) {
  trawl::playwright::testing::BrowserEnvironment browser;
  const std::string password = "s3cret-Pa55";
  // The stand-in is its own proxy: through it, it answers for any host name, which the browser
  // could not reach otherwise.
  MapsStandIn maps({"--proxy-user", "lead", "--proxy-password", password});
  EngineFolder folder("http://maps.test");
  folder.write("queries.txt", "carpenter in Elmwood ~count=4 #!# P1\n");
  std::vector<std::string> arguments = AppArguments();
  arguments.insert(arguments.end(),
                   {"-email", "-proxies",
                    "http://lead:" + password + "@127.0.0.1:" + std::to_string(maps.port())});
  EXPECT_EQ(folder.run(arguments), process::ExitStatus{}) << folder.log();
  const std::vector<Row> rows = folder.rows();
  ASSERT_EQ(rows.size(), 4u) << folder.log();
  for (const Row& row : rows)
    EXPECT_TRUE(row.at("link").starts_with("http://maps.test/maps/place/"));
  // The links show only the address that the engine was given; this count shows that requests
  // really came through the proxy.
  EXPECT_GT(maps.stats().at("proxied").as_int64(), 0);
  // The password is part of the -proxies argument, so it could slip into a message that quotes the
  // setting or an address. The log and the results are both searched.
  EXPECT_FALSE(text::contains(folder.log(), password));
  EXPECT_FALSE(text::contains(files::read(folder / "raw.csv"), password));
}

// Chromium cannot log in to a socks5 proxy: the engine gives it one on this machine that does. The
// proxy is the only way to the site, whose name only the proxy resolves.
TEST(EngineProxy, ScrapesThroughASocks5ProxyThatWantsALogin) {
  trawl::playwright::testing::BrowserEnvironment browser;
  const std::string password = "s0cks-Pa55";
  MapsStandIn maps;
  standin::Socks5Proxy proxy("lead", password, maps.port());
  EngineFolder folder("http://maps.test");
  folder.write("queries.txt", "carpenter in Elmwood ~count=4 #!# S1\n");
  std::vector<std::string> arguments = AppArguments();
  arguments.insert(arguments.end(),
                   {"-email", "-proxies",
                    "socks5://lead:" + password + "@127.0.0.1:" + std::to_string(proxy.port())});
  // While it runs, no process that it started has the password on its command line (its own has
  // it from the user).
  const std::unique_ptr<process::Child> engine = folder.start(arguments);
  std::set<pid_t> seen;
  std::optional<process::ExitStatus> status;
  ASSERT_TRUE(eventually(
      [&] {
        // The processes are looked at before the engine is polled, so each round takes a sample
        // even if the engine has just ended. A process that ends between the two reads has an
        // empty command line and passes.
        for (const pid_t pid : folder.leftovers()) {
          if (pid == engine->pid()) continue;
          EXPECT_FALSE(text::contains(CommandOf(pid), password)) << CommandOf(pid);
          seen.insert(pid);
        }
        // The assignment keeps the status for the check below, and its presence ends the waiting.
        return (status = engine->poll()).has_value();
      },
      240s));
  EXPECT_EQ(status, process::ExitStatus{}) << folder.log();
  // The ids are gathered over all rounds, so the processes need not have been seen at the same
  // moment. The check also makes sure that the loop had command lines to look at.
  EXPECT_GE(seen.size(), 2u) << "the driver and the browser";
  const std::vector<Row> rows = folder.rows();
  ASSERT_EQ(rows.size(), 4u) << folder.log();
  EXPECT_EQ(folder.completed(), std::set<std::string>{"S1"});
  const std::vector<std::string> asked = proxy.destinations();
  EXPECT_FALSE(asked.empty());
  // The proxy must be asked for the name, not for an address, which shows that the name was not
  // resolved on this side. A request to any other host would fail here too.
  for (const std::string& destination : asked) EXPECT_EQ(destination, "maps.test:80");
  EXPECT_EQ(proxy.refused(), 0);
  EXPECT_FALSE(text::contains(folder.log(), password));
}

}  // namespace
}  // namespace qm::test
