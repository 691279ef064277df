// Starting and stopping the real program.
#include <csignal>
#include <future>

#include <gmock/gmock.h>

#include "common/event.h"
#include "common/socket.h"
#include "common/sqlite.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "tests/e2e/running_app.h"

namespace qm::e2e {
namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs once for each signal. Comparing with a default ExitStatus demands an orderly end: a process
// that the signal itself killed would carry that signal in its status, as in the data folder test
// below.
TEST(Lifecycle, StopsInOrderOnASignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Machine machine;
    const auto app = machine.serve();
    // The signals have to meet a server that is up, not one still starting, so a server that never
    // answers ends the test here with its log.
    ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
    // A second request on the heels of the first is harmless.
    app->signal(signal);
    app->signal(signal);
    EXPECT_EQ(app->wait_for(60s), process::ExitStatus{}) << signal;
    EXPECT_TRUE(machine.port_free());
    EXPECT_THAT(files::read(machine.log()),
                HasSubstr("Quillmoor is running at http://127.0.0.1:" +
                          std::to_string(machine.port()) + "  (Ctrl+C to stop)\n"));
  }
}

TEST(Lifecycle, StopsOnTheQuitRoute) {
  // The first round ends by the quit route alone; the second sends SIGTERM as soon as the route
  // has answered, so both stops are asked for at nearly the same time.
  for (const bool signalled_too : {false, true}) {
    Machine machine;
    const auto app = machine.start({{"KD_NO_BROWSER", "1"}});
    ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
    // The answer has to arrive whole although the server is about to stop, so the stop can't begin
    // before the response is out.
    EXPECT_EQ(machine.post("/api/quit", "").body, R"({"ok": true})");
    // A signal before the quit is due makes the one orderly stop, and the quit sends none.
    if (signalled_too) app->signal(SIGTERM);
    EXPECT_EQ(app->wait_for(60s), process::ExitStatus{}) << signalled_too;
    EXPECT_TRUE(machine.port_free());
    EXPECT_EQ(machine.opened(), "");
  }
}

TEST(Lifecycle, ATakenPortEndsTheServerBeforeItTouchesAnything) {
  Machine machine;
  // Bound before the app starts and held to the end of the test, so the app can't get the port at
  // any moment.
  const tcp::Listener other(tcp::LOOPBACK, machine.port());
  const auto app = machine.serve();
  // For the server a taken port is a normal end, unlike for the launcher, which exits with code 1
  // when its server did not start.
  EXPECT_EQ(app->wait_for(60s), process::ExitStatus{});
  EXPECT_THAT(files::read(machine.log()), HasSubstr("port " + std::to_string(machine.port()) +
                                                    " is taken - another Quillmoor is running: "));
  // Neither the folder nor the database exists, which shows that the port is claimed before the
  // home is filled.
  EXPECT_FALSE(files::exists(machine.home() / "jobs"));
  EXPECT_FALSE(files::exists(machine.home() / "leads.db"));
}

TEST(Lifecycle, ASecondServerOfTheSameHomeStopsBeforeItTouchesAnything) {
  Machine machine;
  const auto first = machine.serve();
  ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  // With a port of its own, the second server can clash with the first only over the home. On the
  // same port it would already end as in the test above.
  const int other_port = test::free_port();
  const auto second =
      machine.start({{"QM_SERVE", "1"}, {"LEADS_PORT", std::to_string(other_port)}});
  EXPECT_EQ(second->wait_for(60s), process::ExitStatus{});
  const std::string log = files::read(machine.log());
  EXPECT_THAT(log, HasSubstr("another Quillmoor is already running on " + machine.home().string() +
                             " - this copy stops\n"));
  // Both servers write to the same log, and the first has put its own "running at" line there, so
  // the check has to look for the second one's port.
  EXPECT_THAT(log, Not(HasSubstr(":" + std::to_string(other_port) + "  (Ctrl+C to stop)")));
  EXPECT_TRUE(machine.answers());

  // The home is free again once the first has ended.
  first->signal(SIGTERM);
  // The third start depends on this: while the first process lives it still holds the home, and
  // the third would stop like the second.
  ASSERT_EQ(first->wait_for(60s), process::ExitStatus{});
  const auto third = machine.serve();
  EXPECT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  third->signal(SIGTERM);
  EXPECT_EQ(third->wait_for(60s), process::ExitStatus{});
}

// The makers' service, which takes a rating or a question for the update offer and never answers
// while it exists.
class StalledService {
 public:
  // Lets handlers that are still waiting return. This body runs before the members are destroyed,
  // so the events are still there for them.
  ~StalledService() { release_.set(); }

  std::string url() const { return server_.url(); }
  bool asked_for_feedback() const { return feedback_.is_set(); }
  bool asked_for_the_offer() const { return offer_.is_set(); }

 private:
  // The events stand before server_ because its handler uses them: members are destroyed in
  // reverse order, so the server goes first.
  Event feedback_;
  Event offer_;
  Event release_;
  // Sets the event that tells the test which request has arrived, then holds the request without a
  // response. Matching by prefix also accepts longer paths and query strings.
  test::LoopbackServer server_{[this](http::Exchange& exchange) {
    if (exchange.target().starts_with("/api/feedback")) {
      feedback_.set();
    } else if (exchange.target().starts_with("/v1/update")) {
      offer_.set();
    } else {
      return exchange.refuse(404);
    }
    release_.wait_for(120s);
  }};
};

TEST(Lifecycle, EndsWithoutWaitingForAHangingUploadOrRequest) {
  // Declared before the app, so that it outlives it and keeps both requests hanging until the app
  // has ended.
  const StalledService service;
  Machine machine;
  const auto app = machine.start({{"QM_SERVE", "1"}, {"QM_SERVICE_URL", service.url()}});
  ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  {
    // Puts in a finished job to rate without running one. As the first row of a new table it gets
    // id 1, which the rating's URL relies on. The block closes the connection before the app is
    // asked.
    sqlite::Connection db(machine.home() / "leads.db", 30s);
    db.execute(
        "INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at) "
        "VALUES ('plumber', 'US', 1, 6, 4, 'done', '2026-01-01 00:00:00')");
    db.commit();
  }
  // The rating is answered while the service stays silent, so its upload must run apart from this
  // request.
  EXPECT_EQ(machine.post("/api/jobs/1/rating", R"({"stars": 4})").body, R"({"ok": true})");
  ASSERT_TRUE(test::eventually([&] { return service.asked_for_feedback(); }));
  // A request that the app answers only once the service has.
  auto update = std::async(std::launch::async, [&] {
    try {
      machine.get("/api/update");
    } catch (const http::TransportError&) {
      // Cut off by the end of the app.
    }
  });
  // From here both kinds of wait are open at once: an upload in the background, and a request
  // whose client is waiting too. A signal sent earlier could miss one of them.
  ASSERT_TRUE(test::eventually([&] { return service.asked_for_the_offer(); }));
  app->signal(SIGTERM);
  // Each would hold it for the whole 15-second time-out of its question.
  EXPECT_EQ(app->wait_for(10s), process::ExitStatus{});
  // The thread uses the machine by reference, so its request has to be over before the test
  // leaves.
  update.wait();
}

TEST(Lifecycle, AnUnusableDataFolderGetsAnErrorPageOnTheSamePort) {
  Machine machine;
  std::filesystem::create_directories(machine.home());
  // A plain file by that name keeps the folder from being created whatever rights the user has,
  // which taking away write permission would not do for root.
  files::replace(machine.home() / "jobs", "a file where the folder should be");
  const auto app = machine.serve();
  ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());

  const http::Response about = machine.get("/api/about");
  EXPECT_EQ(about.body, R"({"product": "quillmoor", "error": "data folder not usable"})");
  EXPECT_EQ(http::find_header(about.headers, "Content-Type"), "application/json");
  // Only the exact target gets the JSON: the same path with a query gets the page, like an API
  // route that normally returns data. The status is 200 even so.
  for (const char* path : {"/", "/api/about?x=1", "/api/jobs"}) {
    const http::Response page = machine.get(path);
    EXPECT_EQ(page.status, 200);
    EXPECT_THAT(page.body, HasSubstr("Quillmoor can't use its data folder:<br><code>" +
                                     machine.home().string()))
        << path;
  }
  // The error server doesn't take the quit route, so the test has to end it by signal.
  EXPECT_EQ(machine.post("/api/quit", "{}").status, 501);
  EXPECT_THAT(files::read(machine.log()), HasSubstr("startup error: "));
  EXPECT_FALSE(files::exists(machine.home() / "leads.db"));
  // No handler of its own: the terminate signal ends it as any program.
  app->signal(SIGTERM);
  EXPECT_EQ(app->wait_for(60s)->signal, SIGTERM);
}

TEST(Lifecycle, MigratesTheDatabaseOfAnEarlierVersion) {
  Machine machine;
  std::filesystem::create_directories(machine.home());
  {
    // The tables lack columns that are read at the end, such as niche_key, run_seconds, mode and
    // line_type, so the app has to add them. The block closes the file before the app opens it.
    sqlite::Connection old(machine.home() / "leads.db", 30s);
    old.execute_script(R"(
      CREATE TABLE jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, niche TEXT NOT NULL,
        country TEXT NOT NULL, queries_total INTEGER NOT NULL, depth INTEGER NOT NULL,
        concurrency INTEGER NOT NULL, status TEXT NOT NULL, created_at TEXT NOT NULL,
        started_at TEXT, finished_at TEXT, pid INTEGER, error TEXT DEFAULT '');
      CREATE TABLE leads (id INTEGER PRIMARY KEY AUTOINCREMENT, job_id INTEGER NOT NULL,
        phone TEXT, place_id TEXT, created_at TEXT NOT NULL);
      INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at,
        started_at, finished_at, pid)
        VALUES ('Roofing   Contractor', 'US', 3, 6, 4, 'running', '2025-03-07 09:00:00',
                '2025-03-07 10:00:00', '2025-03-07 11:30:15', NULL);
      INSERT INTO leads (job_id, phone, place_id, created_at) VALUES (1, '+15550100', 'p1', 'x');
    )");
  }
  const auto app = machine.serve();
  ASSERT_TRUE(test::eventually([&] { return machine.answers(); })) << files::read(machine.log());
  app->signal(SIGTERM);
  // The database is read only after the app has ended, so nothing changes it between the checks.
  ASSERT_EQ(app->wait_for(60s), process::ExitStatus{});

  sqlite::Connection db(machine.home() / "leads.db", 30s);
  const sqlite::Row job = *db.first("SELECT * FROM jobs");
  // The key is the niche in lower case with each run of spaces made one: "Roofing   Contractor"
  // gives "roofing contractor".
  EXPECT_EQ(job["niche_key"].text(), "roofing contractor");
  // Counted from started_at to finished_at: 10:00:00 to 11:30:15 is 5400 + 15 = 5415 seconds.
  // Counting from created_at at 09:00:00 would give 9015.
  EXPECT_EQ(job["run_seconds"].integer(), 5415);
  EXPECT_EQ(job["mode"].text(), "legacy");
  // It was running when the old copy stopped, so it goes on by itself; the queue worker may
  // already have found no network here and paused it.
  EXPECT_EQ(job["status"].text(), "queued");
  EXPECT_THAT(job["stop_reason"].text(), AnyOf("auto_continue", "offline"));
  const sqlite::Row lead = *db.first("SELECT * FROM leads");
  EXPECT_EQ(lead["phone"].text(), "+15550100");
  // An old lead comes through with no line type, not a made-up one; null is also what the road
  // test counts as still to be looked up.
  EXPECT_EQ(lead["line_type"].is_null(), true);
  EXPECT_EQ(db.scalar("SELECT count(*) FROM sqlite_master WHERE name='leads_place_u'").integer(),
            1);
  // SQLite keeps WAL mode in the database file itself, so this new connection sees what the app
  // had set.
  EXPECT_EQ(db.scalar("PRAGMA journal_mode").text(), "wal");
}

}  // namespace
}  // namespace qm::e2e
