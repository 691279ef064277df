#include "app/phonetype/phonetype.h"

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/env.h"
#include "common/files.h"
#include "common/testing/clocks.h"
#include "tests/standins/service/number_service.h"

namespace qm::phonetype {
namespace {

namespace fs = std::filesystem;

class PhoneTypeTest : public testing::Test {
 protected:
  Settings settings(std::string mirror) {
    return {.data = temp_ / "data", .bundled = temp_ / "bundle", .mirror = std::move(mirror)};
  }

  // Numbers of the stand-in data, and what they are.
  void expect_answers(PhoneType& phones) {
    const struct {
      const char* number;
      const char* hint;
      LineType type;
      const char* carrier;
      const char* source;
    } cases[] = {
        {"(212) 200-1234", "", LineType::mobile, "Verizon Wireless", "exchange"},
        {"+1 212 201 1234", "", LineType::mobile, "AT&T Mobility", "exchange"},
        {"212-202-0123", "", LineType::landline, "NY Telephone", "exchange"},
        {"212-202-3123", "", LineType::voip, "Bandwidth", "block + rule 'BANDWIDTH.COM'"},
        {"212-202-4123", "", LineType::mobile, "T-Mobile", "block + rule 'T-MOBILE'"},
        {"212-203-4123", "", LineType::landline, "Comcast (Xfinity)", "exchange + rule 'COMCAST'"},
        {"(530) 200-1234", "", LineType::mobile, "Verizon Wireless", "exchange"},
        {"(531) 201-1234", "", LineType::mobile, "AT&T Mobility", "exchange"},
        {"416 200 1234", "CA", LineType::mobile, "Bell Mobility", "exchange"},
        {"(787) 200-1234", "", LineType::unknown, "",
         "outside the US and Canada (PR) — not covered"},
        {"(999) 200-1234", "", LineType::unknown, "", "area code not in use"},
        {"+44 20 7946 0018", "", LineType::landline, "", "UK number range"},
    };
    for (const auto& c : cases) {
      const ClassifyResult result = phones.classify(c.number, c.hint);
      EXPECT_EQ(result.line_type, c.type) << c.number << ": " << result.source;
      EXPECT_EQ(result.carrier, c.carrier) << c.number;
      EXPECT_EQ(result.source, c.source) << c.number;
    }
  }

  // A fact of the last sync as the database holds it; "-" for none.
  std::string meta(const char* key) {
    Store store(temp_ / "data", clock_);
    sqlite::Connection connection = store.connect();
    return meta_get(connection, key).value_or("-");
  }

  files::TempDir temp_;
  test::FakeClock clock_;
  standin::NumberService service_;
};

TEST_F(PhoneTypeTest, SyncsFromTheServiceAndAnswersFromTheData) {
  PhoneType phones(settings(service_.url() + "//"), clock_);
  EXPECT_EQ(phones.classify("(212) 200-1234").source, "number database not downloaded yet");
  EXPECT_EQ(phones.needs_sync(), SyncNeed::first);

  std::vector<int> steps;
  const BuildResult result =
      phones.sync([&](int percent, const std::string&) { steps.push_back(percent); });
  EXPECT_EQ(steps, (std::vector<int>{2, 14, 26, 40, 55, 70, 88, 100}));
  EXPECT_GT(result.records, MIN_RECORDS);
  EXPECT_EQ(service_.last_user_agent(), USER_AGENT);
  expect_answers(phones);

  const NumberDbStatus status = phones.status();
  EXPECT_TRUE(status.ready);
  EXPECT_EQ(status.npas, result.npas);
  EXPECT_EQ(status.npas, static_cast<int>(standin::area_codes().size()) - 1);  // all but PR
  EXPECT_EQ(status.blocks, result.records);
  EXPECT_EQ(status.age_days, 0);
  EXPECT_FALSE(status.syncing);
  EXPECT_EQ(status.error, std::nullopt);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::none);

  const auto stats = phones.carrier_stats(2);
  ASSERT_EQ(stats.size(), 3u);
  const auto& [wireless, competitive, incumbent] = std::tie(stats[0], stats[1], stats[2]);
  EXPECT_EQ(wireless.first + competitive.first + incumbent.first, "WCI");
  ASSERT_EQ(wireless.second.size(), 2u);
  EXPECT_GE(wireless.second[0].blocks, wireless.second[1].blocks);
  EXPECT_EQ(wireless.second[0].line_type, LineType::mobile);
  EXPECT_EQ(competitive.second.front().company, "BANDWIDTH.COM CLEC, LLC");
  EXPECT_EQ(competitive.second.front().line_type, LineType::voip);
  EXPECT_EQ(incumbent.second.size(), 2u);

  clock_.advance(24h * STALE_DAYS - 1s);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::none);
  clock_.advance(1s);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::stale);
  EXPECT_TRUE(phones.status().stale);
}

TEST_F(PhoneTypeTest, WithoutAServiceNumbersStayPendingAndTheErrorSaysWhy) {
  PhoneType phones(settings(""), clock_);
  EXPECT_THROW(phones.sync(), std::runtime_error);
  const NumberDbStatus status = phones.status();
  EXPECT_FALSE(status.ready);
  EXPECT_EQ(status.error, "No number-data server configured.");
  EXPECT_EQ(phones.classify("(212) 200-1234").line_type, LineType::pending);
  EXPECT_EQ(status.next_try_at, iso(clock_.now() + RETRY_AFTER));
  EXPECT_EQ(phones.needs_sync(), SyncNeed::none);
  clock_.advance(RETRY_AFTER + 1s);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::first);

  // After a restart the error is read from the database.
  PhoneType restarted(settings("ftp://127.0.0.1/numbers"), clock_);
  EXPECT_EQ(restarted.status().error, "No number-data server configured.");
  EXPECT_THROW(restarted.download("us-codes"), std::runtime_error);
  EXPECT_EQ(service_.requests("us-codes"), 0);

  restarted.set_mirror(service_.url());
  restarted.sync();
  EXPECT_TRUE(restarted.status().ready);
  EXPECT_EQ(restarted.status().error, std::nullopt);
  EXPECT_EQ(meta("last_error"), "-");
  EXPECT_EQ(restarted.classify("(212) 200-1234").line_type, LineType::mobile);
}

TEST_F(PhoneTypeTest, BadDownloadsLeaveTheOldDataAnswering) {
  PhoneType phones(settings(service_.url()), clock_);
  phones.sync();
  const std::string url = service_.url() + "/v1/numbers/";
  const struct {
    const char* name;
    standin::Fault fault;
    std::string error;
    int requests;
  } cases[] = {
      {"us-blocks", standin::Fault::truncated, "the number data archive is cut short or damaged (",
       1},
      {"ca-codes", standin::Fault::empty,
       "Number data can't be downloaded right now (" + url + "ca-codes: not a zip file)", 3},
      {"us-codes", standin::Fault::not_zip,
       "Number data can't be downloaded right now (" + url + "us-codes: not a zip file)", 3},
      {"us-codes", standin::Fault::unavailable,
       "Number data can't be downloaded right now (" + url + "us-codes: HTTP status 503)", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_.set_fault(c.name, c.fault);
    const int before = service_.requests(c.name);
    std::string error;
    try {
      phones.sync();
    } catch (const std::exception& failure) {
      error = failure.what();
    }
    // The archive library words its own part of the first.
    EXPECT_TRUE(error.starts_with(c.error)) << error;
    EXPECT_EQ(service_.requests(c.name) - before, c.requests);
    expect_answers(phones);
    const NumberDbStatus status = phones.status();
    EXPECT_TRUE(status.ready);
    EXPECT_EQ(status.error, error);
    EXPECT_EQ(meta("last_error"), error);
    service_.set_fault(c.name, standin::Fault::none);
  }
  // Three attempts, 5 and 20 seconds apart, for each of the three failed downloads.
  std::vector<Duration> waits = clock_.waits();
  std::erase_if(waits, [](Duration wait) { return wait < 1s; });  // the build's pauses
  EXPECT_EQ(waits, (std::vector<Duration>{5s, 20s, 5s, 20s, 5s, 20s}));
}

// Without the stand-in's server, whose thread a forked child would not have.
TEST(PhoneTypeKill, AKillDuringTheBuildLeavesTheOldDataAnswering) {
  files::TempDir temp;
  const std::map<std::string, std::string, std::less<>> archives(standin::archives().begin(),
                                                                 standin::archives().end());
  Store store(temp / "data", Clock::system());
  build(store, archives, {});

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    Store own(temp / "data", Clock::system());
    build(own, archives, [&](int percent, const std::string&) {
      if (percent == 70) {
        (void)!::write(ready[1], "x", 1);
        ::pause();
      }
    });
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  const auto got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, 1) << "the build ended before it was killed";
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(fs::exists(temp / "data" / "numbers.sqlite.build"));

  PhoneType phones({.data = temp / "data", .bundled = temp / "bundle"});
  EXPECT_TRUE(phones.status().ready);
  EXPECT_EQ(phones.classify("(212) 200-1234").line_type, LineType::mobile);
  // The next build clears what the killed one left.
  build(store, archives, {});
  EXPECT_FALSE(fs::exists(temp / "data" / "numbers.sqlite.build"));
  EXPECT_EQ(phones.classify("212-202-3123").line_type, LineType::voip);
}

TEST_F(PhoneTypeTest, ADamagedDatabaseIsSetAsideAndSyncedAgain) {
  PhoneType phones(settings(service_.url()), clock_);
  phones.sync();
  files::replace(temp_ / "data" / "numbers.sqlite", std::string(8192, 'x'));
  fs::remove(temp_ / "data" / "numbers.sqlite-wal");
  clock_.advance(11s);  // the area codes are read again

  EXPECT_EQ(phones.classify("(212) 200-1234").line_type, LineType::pending);
  EXPECT_EQ(phones.classify("(212) 200-1234").source, "number database not downloaded yet");
  EXPECT_FALSE(phones.status().ready);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::first);
  phones.sync();
  expect_answers(phones);
}

TEST_F(PhoneTypeTest, StartsASyncThreadOnlyWhenOneIsDueOrForced) {
  PhoneType phones(settings(service_.url()), Clock::system());
  ASSERT_TRUE(phones.start_sync_thread());
  EXPECT_FALSE(phones.start_sync_thread(true));
  ASSERT_TRUE(test::eventually([&] { return phones.status().ready && !phones.status().syncing; }));
  EXPECT_EQ(service_.requests("us-blocks"), 1);

  EXPECT_FALSE(phones.start_sync_thread());
  {
    Store store(temp_ / "data", Clock::system());
    sqlite::Connection connection = store.connect();
    meta_set(connection, "next_try_at", "2999-01-01T00:00:00");
    connection.commit();
  }
  ASSERT_TRUE(phones.start_sync_thread(true));
  ASSERT_TRUE(test::eventually(
      [&] { return service_.requests("us-blocks") == 2 && !phones.status().syncing; }));
  EXPECT_EQ(meta("next_try_at"), "-");
}

TEST_F(PhoneTypeTest, ASecondSyncIsRefusedWhileOneRuns) {
  PhoneType phones(settings(service_.url()), clock_);
  fs::create_directories(temp_ / "data");
  const auto lock = files::Lock::try_acquire(temp_ / "data" / "numbers.sync.lock");
  ASSERT_TRUE(lock.has_value());
  EXPECT_THROW(phones.sync(), SyncRunning);
  EXPECT_TRUE(phones.status().syncing);
  EXPECT_EQ(phones.status().eta_s, 60);
  EXPECT_EQ(phones.needs_sync(), SyncNeed::none);
  EXPECT_FALSE(phones.start_sync_thread(true));
  EXPECT_EQ(service_.requests("us-codes"), 0);
}

TEST(PhoneTypeSettings, ComeFromTheEnvironment) {
  env::set("KD_DATA", "");
  env::set("KD_NUMBERS_URL", "http://127.0.0.1:1/base");
  Settings settings = settings_from_environment("/bundle/data");
  EXPECT_EQ(settings.data, "/bundle/data");
  EXPECT_EQ(settings.mirror, "http://127.0.0.1:1/base");
  env::set("KD_DATA", "/home/data");
  EXPECT_EQ(settings_from_environment("/bundle/data").data, "/home/data");
}

TEST_F(PhoneTypeTest, AFreshFolderReportsNothingYet) {
  PhoneType phones(settings(""), clock_);
  const json::Object status = to_json(phones.status());
  EXPECT_EQ(json::write(status, json::COMPACT),
            R"({"ready":false,"partial":false,"npas":0,"npas_total":372,"blocks":0,)"
            R"("last_sync":null,"data_date":null,"age_days":null,"stale":false,"failed":0,)"
            R"("syncing":false,"progress":0,"run_done":0,"run_open":false,"eta_s":null,)"
            R"("next_try_at":null,"current":null,"error":null})");
}

}  // namespace
}  // namespace qm::phonetype
