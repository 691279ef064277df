// The validation routes over HTTP against the app's own handler and threads, with the makers'
// service on loopback.
#include <gmock/gmock.h>

#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/settings.h"
#include "app/server/startup/schema.h"
#include "app/server/validation/threads.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "tests/standins/service/number_service.h"

namespace qm::validation {
namespace {

using ::testing::HasSubstr;

// The app on a folder and port of its own, its number database synced from the stand-in.
class Served : public ::testing::Test {
 protected:
  // The tables must exist before the server and the background threads start, because both use the
  // database. The keeper gets a function that always says online, so its first look, 5 seconds in,
  // starts a sync if one is due.
  Served() {
    // One process a test: the environment is this test's own.
    env::set("QM_SERVICE_URL", service.url());
    env::set("KD_DATA", (folder / "numbers").string());
    env::set("KD_FAKE_ONLINE", "1");
    app = std::make_unique<core::App>(folder / "MacOS", folder.path(), test::free_port(),
                                      core::AreaData{});
    startup::init_db(*app);
    server.emplace([this](http::Exchange& e) { api::handle(*app, e); }, app->port);
    threads.emplace(*app, [](const core::App&) { return true; });
  }

  // Feedback still held at the service is let go first, or an upload would hang until its
  // 15-second timeout. The server ends before the threads, and both before app, which they use by
  // reference.
  ~Served() override {
    service.release_feedback();
    server.reset();
    threads.reset();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(app->port) + path;
  }

  http::Response get(const std::string& path) const {
    return http::send({.url = url(path), .total_timeout = 30s});
  }

  http::Response post(const std::string& path, const json::Value& body = json::Object()) const {
    return http::send({.method = "POST",
                       .url = url(path),
                       .headers = {{"X-Requested-With", "tarn-leads"}},
                       .body = json::write(body, json::COMPACT),
                       .total_timeout = 60s});
  }

  static json::Value json_of(const http::Response& response) { return json::parse(response.body); }

  // Waits until no sync runs, since only then does the route answer that it started one, and then
  // until the data is ready. A failed ASSERT leaves only this function; the calling test goes on.
  void sync() {
    // The keeper's own first look may be syncing already.
    ASSERT_TRUE(test::eventually(
        [&] { return json::member(json_of(get("/api/numberdb")), "syncing") == false; }));
    ASSERT_EQ(json_of(post("/api/numberdb/sync")), json::parse(R"({"started": true})"));
    ASSERT_TRUE(test::eventually(
        [&] { return json::member(json_of(get("/api/numberdb")), "ready") == true; }));
  }

  // Creates a list and waits until the validator has closed it.
  json::Value validated(const json::Object& body) {
    const http::Response created = post("/api/validations", body);
    EXPECT_EQ(created.status, 200) << created.body;
    const std::string id = json::to_text(json::member(json_of(created), "id"));
    json::Value view;
    // Each poll overwrites view, so the last answer is returned even when the wait runs out.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(test::eventually([&] {
      view = json_of(get("/api/validations/" + id));
      return !json::member(view, "finished_at").is_null();
    }));
    return view;
  }

  sqlite::Connection db() const { return core::db(*app); }

  // The order matters: folder and service must exist before the constructor's body uses them, and
  // as members end in reverse, the folder goes only after everything that may keep files in it.
  files::TempDir folder;
  standin::NumberService service;
  std::unique_ptr<core::App> app;
  std::optional<test::LoopbackServer> server;
  std::optional<BackgroundThreads> threads;
};

// Follows one list through both of its states: first the sources of the number data are
// unavailable and the US numbers stay pending, then they come back and the same list is finished
// without being posted again.
TEST_F(Served, APasteWaitsForTheNumberDatabaseThenIsValidated) {
  // Until this test syncs, the keeper's own first look, a few seconds in, finds no data.
  for (const char* name : {"us-codes", "ca-codes", "us-blocks"}) {
    service.set_fault(name, standin::Fault::unavailable);
  }
  const http::Response answer =
      post("/api/validations",
           json::Object{{"text", "\uFEFF(213) 200-1234, 213-201-5555\n+44 7700 900123\n12"}});
  ASSERT_EQ(answer.status, 200) << answer.body;
  const json::Value created = json_of(answer);
  // The two US numbers and the UK one count; "12" is too short and is left out rather than stored
  // as invalid.
  EXPECT_EQ(json::member(created, "total"), 3);
  EXPECT_TRUE(json::member(created, "phone_col").is_null());
  const std::string id = json::to_text(json::member(created, "id"));
  // No data yet: the US numbers wait, the list stays open.
  ASSERT_TRUE(test::eventually([&] {
    const json::Value view = json_of(get("/api/validations/" + id));
    // Only two of the three wait: the +44 number is classified without the US and Canadian data.
    return json::member(json::member(view, "counts"), "pending") == 2;
  }));
  const json::Value waiting = json_of(get("/api/validations/" + id));
  EXPECT_EQ(json::member(waiting, "state"), "waiting_db");
  EXPECT_EQ(json::member(waiting, "name"), "Pasted numbers (3)");
  EXPECT_EQ(json::member(waiting, "country"), "");

  for (const char* name : {"us-codes", "ca-codes", "us-blocks"}) {
    service.set_fault(name, standin::Fault::none);
  }
  // The faults are cleared before this, as a sync started while they last would get no data.
  sync();
  ASSERT_TRUE(test::eventually([&] {
    return !json::member(json_of(get("/api/validations/" + id)), "finished_at").is_null();
  }));
  const json::Value view = json_of(get("/api/validations/" + id + "?line=mobile&per=5"));
  EXPECT_EQ(json::member(view, "state"), "done");
  // A page size of 5 is raised to 10.
  EXPECT_EQ(json::member(view, "per"), 10);
  EXPECT_EQ(json::member(view, "total"), 3);
  // All three numbers are mobile, so the filter line=mobile drops none and filtered equals total.
  EXPECT_EQ(json::member(view, "filtered"), 3);
  const json::Array& rows = json::member(view, "rows").as_array();
  ASSERT_EQ(rows.size(), 3u);
  // The byte order mark at the start of the paste is not part of the first number, while its
  // brackets and blanks are kept in raw.
  EXPECT_EQ(json::member(rows[0], "raw"), "(213) 200-1234");
  EXPECT_EQ(json::member(rows[0], "e164"), "+12132001234");
  EXPECT_EQ(json::member(rows[0], "detail"), "CA CENTRAL 213, CA");
  EXPECT_EQ(json::member(rows[2], "e164"), "+447700900123");
  EXPECT_EQ(json::member(view, "mobile_pct"), json::Value(100.0));
}

// Takes one small file through every export format and then through deletion. It has semicolons as
// separators, a quoted line break, a cell that starts like a formula and a row without a phone, so
// each export shows how one of these is handled.
TEST_F(Served, AnUploadExportsItsOwnColumnsWithTheClassification) {
  sync();
  const json::Value view =
      validated(json::Object{{"text",
                              "Name;Phone;Note\r\nAnn;213-200-1234;=HYPERLINK(\"x\")\r\nBob;;"
                              "\"call\r\nlater\"\r\nCid;+1 213 202 "
                              "0000;\r\n"},
                             {"file_name", "C:/up/May Leads (final).CSV"},
                             {"country", "us"}});
  EXPECT_EQ(json::member(view, "kind"), "file");
  // Columns count from 0, so 1 is "Phone" in Name;Phone;Note.
  EXPECT_EQ(json::member(view, "phone_col"), 1);
  EXPECT_EQ(json::member(view, "header"), 1);
  EXPECT_EQ(json::member(view, "country"), "US");
  const std::string id = json::to_text(json::member(view, "id"));

  const http::Response csv = get("/api/validations/" + id + "/export");
  // The name comes from the upload's: folder and extension are dropped, letters become small, and
  // blanks and brackets turn into single hyphens.
  EXPECT_EQ(http::find_header(csv.headers, "Content-Disposition"),
            "attachment; filename=\"may-leads-final-validated.csv\"");
  // The separator becomes a comma and the user's columns come first. The cell starting with "="
  // gets an apostrophe in front, so that a spreadsheet shows it as text. Bob's empty phone keeps
  // its row as Invalid, and the CRLF inside his quoted note comes out as a plain LF.
  EXPECT_EQ(
      csv.body,
      "\xEF\xBB\xBFName,Phone,Note,Line Type,SMS Ready,Carrier,E.164,Location / note\r\n"
      "Ann,213-200-1234,\"'=HYPERLINK(\"\"x\"\")\",Mobile,Yes,Verizon Wireless,+12132001234,"
      "\"CA CENTRAL 213, CA\"\r\n"
      "Bob,,\"call\nlater\",Invalid,No,,,\"not a US, Canadian, UK or Australian phone number\"\r\n"
      "Cid,+1 213 202 0000,,Landline,No,CA Telephone,+12132020000,\"CA CENTRAL 213, CA\"\r\n");
  // The selection ignores case: "Mobile" picks the mobile rows, which leaves only Ann.
  const http::Response ghl = get("/api/validations/" + id + "/export?format=ghl&what=Mobile");
  EXPECT_EQ(http::find_header(ghl.headers, "Content-Disposition"),
            "attachment; filename=\"may-leads-final-sms-mobiles-ghl.csv\"");
  EXPECT_EQ(ghl.body,
            "\xEF\xBB\xBFName,Phone,Note,Phone (E.164),Line Type,Carrier,Tags\r\n"
            "Ann,213-200-1234,\"'=HYPERLINK(\"\"x\"\")\",+12132001234,Mobile,Verizon Wireless,"
            "mobile-verified\r\n");
  // Of the two kinds asked for, only landline has a row, Cid's. Bob's invalid one does not come
  // under "other".
  const http::Response txt =
      get("/api/validations/" + id + "/export?format=txt&what=other,landline");
  EXPECT_EQ(http::find_header(txt.headers, "Content-Type"), "text/plain; charset=utf-8");
  EXPECT_EQ(txt.body, "+12132020000\n");

  // Without the stored upload, the export is made of the numbers alone.
  std::filesystem::remove(folder / "validations" / (id + ".csv"));
  // The Name and Note columns lived only in the stored file, so they are gone, and Phone now holds
  // the E.164 form. Bob, who has no number, does not appear.
  EXPECT_EQ(get("/api/validations/" + id + "/export?format=ghl").body,
            "\xEF\xBB\xBFPhone,Line Type,Carrier,Tags\r\n+12132001234,Mobile,Verizon Wireless,"
            "mobile-verified\r\n+12132020000,Landline,CA Telephone,landline\r\n");

  EXPECT_EQ(json_of(post("/api/validations/" + id + "/delete")), json::parse(R"({"ok": true})"));
  EXPECT_EQ(get("/api/validations/" + id).status, 404);
  EXPECT_EQ(get("/api/validations/" + id + "/export").status, 404);
  // Deleting the same list again still answers ok, so a repeated click does no harm.
  EXPECT_EQ(json_of(post("/api/validations/" + id + "/delete")), json::parse(R"({"ok": true})"));
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM validation_items").integer(), 0);
}

// Each refusal must come before anything is written, so the end of the test looks at both places
// where a list leaves traces: the validations table and the folder of uploads.
TEST_F(Served, BadListsAreRefusedAndStoreNothing) {
  // The same kind of text gets a different message with a file name, because a file is searched
  // for a phone column. In the last case 1 comma and 600 more make 601, and so 602 fields.
  const std::vector<std::pair<json::Object, std::string>> cases = {
      {{{"text", "no numbers here"}}, "No phone numbers found. Paste one number per line."},
      {{{"text", "a,b\nc,d\n"}, {"file_name", "x.csv"}},
       "Couldn't find a phone-number column in this file."},
      {{{"text", ""}, {"file_name", "x.csv"}}, "Couldn't find a phone-number column in this file."},
      {{{"text", "4045551234," + std::string(600, ',') + "\n"}, {"file_name", "x.csv"}},
       "This file has too many columns (602). Max 500."},
  };
  for (const auto& [body, message] : cases) {
    const http::Response answer = post("/api/validations", body);
    EXPECT_EQ(answer.status, 400);
    EXPECT_EQ(json::to_text(json::member(json_of(answer), "error")), message);
  }
  std::string many;
  // The loop includes 200,000 itself and so writes 200,001 lines, one over the limit. All are the
  // same number, which shows that repeats count towards it.
  for (int n = 0; n <= 200'000; ++n) many += "4045551234\n";
  EXPECT_EQ(json::member(json_of(post("/api/validations", json::Object{{"text", many}})), "error"),
            "Too many numbers (200,001). Max 200,000 at once.");
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM validations").integer(), 0);
  // Not even the folder may be there: it must not be created ahead of the checks.
  EXPECT_FALSE(files::exists(folder / "validations"));
}

// Text up to the 64 MB limit made of what a backtracking reader chokes on.
struct HostilePaste {
  std::string_view name;
  std::string_view unit;  // repeated up to the limit
  std::string_view file_name;
  std::string_view error;  // a part of the answer's error; empty for a list of one number
};

// Combines the running app with a parameter, so each paste gets a fresh app, folder and port.
class HostilePastes : public Served, public ::testing::WithParamInterface<HostilePaste> {};

TEST_P(HostilePastes, GiveAListOrAClearError) {
  // 64 bytes are left for the JSON around the text, which takes 31 with the file name x.csv: 9
  // before the text, 1 to close it, 20 for the name and 1 for the last brace.
  constexpr std::size_t SIZE = 64 * 1024 * 1024 - 64;
  const HostilePaste& paste = GetParam();
  std::string text;
  text.reserve(SIZE + paste.unit.size());
  while (text.size() < SIZE) text += paste.unit;
  // The body by hand: none of the units needs escaping, and the writer would take longer than
  // the server under a sanitizer.
  std::string body = R"({"text":")" + text + '"';
  if (!paste.file_name.empty()) body += R"(,"file_name":")" + std::string(paste.file_name) + '"';
  body += '}';
  text = {};

  // A sanitizer build works a minute or more on what a release build does in a second; a client
  // that gave up sooner would leave the server answering to a closed socket.
  const http::Response answer = http::send({.method = "POST",
                                            .url = url("/api/validations"),
                                            .headers = {{"X-Requested-With", "tarn-leads"}},
                                            .body = std::move(body),
                                            .idle_timeout = 240s,
                                            .total_timeout = 240s});
  // An empty error in the parameter means that the paste must be accepted and give exactly one
  // number.
  if (paste.error.empty()) {
    EXPECT_EQ(answer.status, 200) << answer.body.substr(0, 200);
    EXPECT_EQ(json::member(json_of(answer), "total"), 1);
  } else {
    EXPECT_EQ(answer.status, 400) << answer.body.substr(0, 200);
    EXPECT_THAT(json::to_text(json::member(json_of(answer), "error")), HasSubstr(paste.error));
  }
}

// The count in the third case can be worked out: the text is 67,108,800 bytes and the unit 11,
// which makes 6,100,800 numbers, so the message starts with "(6,". The last argument names each
// test after its case, so these names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    UpToTheLimit, HostilePastes,
    ::testing::Values(HostilePaste{"OneEndlessToken", "1-", "", ""},
                      HostilePaste{"DigitsThatNeverMakeANumber", "12345(x", "",
                                   "No phone numbers found. Paste one number per line."},
                      HostilePaste{"MillionsOfNumbersInOneRun", "4045551234 ", "",
                                   "Too many numbers (6,"},
                      HostilePaste{"AFileOfEndlessColumns", "1;", "x.csv", "too many columns"}),
    [](const auto& named) { return std::string(named.param.name); });

// Two jobs are switched on one after the other, so that the first shows that only its own leads
// are classified. A scraped job's list holds no numbers of its own; its leads carry the result in
// line_type.
TEST_F(Served, ScrapedJobsAreValidatedInPlace) {
  sync();
  {
    sqlite::Connection con = db();
    con.execute_script(R"(
      INSERT INTO jobs (id, niche, country, queries_total, depth, concurrency, status, created_at,
        scope) VALUES (1, 'roof  cleaning ', 'US', 1, 1, 1, 'done', '2025-01-01 10:00:00', 'Texas'),
        (2, 'hvac', 'US', 1, 1, 1, 'done', '2025-01-01 10:00:00', '');
      INSERT INTO leads (job_id, phone, created_at) VALUES (1, '+12132001234', 'x'),
        (1, '+12132020000', 'x'), (1, '', 'x'), (2, '+12132001235', 'x');
    )");
  }
  // Four leads are stored, but the one with an empty phone is not counted, which leaves 3.
  EXPECT_EQ(json::member(json_of(get("/api/validations")), "unvalidated"),
            json::parse(R"({"lists": 2, "numbers": 3})"));
  EXPECT_EQ(json_of(post("/api/jobs/1/validate")), json::parse(R"({"ok": true, "lists": 1})"));
  // Job 99 does not exist; the answer still says 1, because validate_lists returns how many ids it
  // was given.
  EXPECT_EQ(json_of(post("/api/jobs/99/validate")), json::parse(R"({"ok": true, "lists": 1})"));
  json::Value list;
  ASSERT_TRUE(test::eventually([&] {
    list = json_of(get("/api/validations")).at("items").at(0);
    return !json::member(list, "finished_at").is_null();
  }));
  // The name is built from niche and scope: double and trailing blanks go, and each word gets a
  // capital.
  EXPECT_EQ(json::member(list, "name"), "Roof Cleaning \u00B7 Texas");
  EXPECT_EQ(json::member(list, "counts"),
            json::parse(R"({"mobile": 1, "landline": 1, "voip": 0, "tollfree": 0, "pager": 0,
                            "premium": 0, "other": 0, "unknown": 0, "invalid": 0, "pending": 0})"));
  // Job 2 was not asked for, so its lead must still be unclassified.
  EXPECT_EQ(
      db().scalar("SELECT COUNT(*) FROM leads WHERE job_id=2 AND line_type IS NULL").integer(), 1);
  const std::string id = json::to_text(json::member(list, "id"));
  // The leads are not listed as rows of the validation, and there is no export for such a list.
  // Deleting it leaves its row in place, so the view afterwards still answers 200.
  EXPECT_TRUE(json::member(json_of(get("/api/validations/" + id)), "rows").as_array().empty());
  EXPECT_EQ(get("/api/validations/" + id + "/export").status, 404);
  post("/api/validations/" + id + "/delete");
  EXPECT_EQ(get("/api/validations/" + id).status, 200);

  // Job 1 is already on, so only job 2 is left and the count is 1.
  EXPECT_EQ(json_of(post("/api/validate-all")), json::parse(R"({"ok": true, "lists": 1})"));
  ASSERT_TRUE(test::eventually([&] {
    return db().scalar("SELECT COUNT(*) FROM leads WHERE line_type IS NULL AND phone<>''")
               .integer() == 0;
  }));
}

// A check is stored only when its answer is final. The test first asks without number data, then
// with it, and at last often enough to reach the limits of the table and of the list shown.
TEST_F(Served, ChecksAreAnsweredAndTheFinalOnesKept) {
  EXPECT_EQ(json::member(json_of(post("/api/check", json::Object{{"number", "  "}})), "error"),
            "Type a phone number.");
  const json::Value early = json_of(post("/api/check", json::Object{{"number", "213 200 1234"}}));
  EXPECT_EQ(json::member(early, "line_type"), "pending");
  EXPECT_EQ(json::member(early, "label"), "Not checked yet");
  // The pending answer above was given but not kept.
  EXPECT_EQ(json_of(get("/api/checks")), json::Array());

  sync();
  // The status can tell of the new data a moment before the lookups have let the old go.
  json::Value mobile;
  ASSERT_TRUE(test::eventually([&] {
    mobile = json_of(post("/api/check", json::Object{{"number", "213 200 1234"}}));
    return json::member(mobile, "line_type") != "pending";
  }));
  EXPECT_EQ(json::member(mobile, "label"), "Mobile");
  EXPECT_EQ(json::member(mobile, "raw"), "213 200 1234");
  EXPECT_EQ(json::member(mobile, "place"), "CA CENTRAL 213, CA");
  // The number may come as a JSON number instead of text, and the country in small letters.
  EXPECT_EQ(json::member(json_of(post("/api/check",
                                      json::Object{{"number", 7700900123LL}, {"country", "gb"}})),
                         "e164"),
            "+447700900123");
  // With the two numbers checked before, these 55 make 57 different ones, more than the 50 that
  // the table keeps.
  for (int n = 0; n < 55; ++n) {
    post("/api/check", json::Object{{"number", "213 200 " + std::to_string(1000 + n)}});
  }
  // Checking a number again puts it first in the list and leaves a single row for it. The route
  // shows 12 of the 50 stored.
  post("/api/check", json::Object{{"number", "213 200 1000"}});
  const json::Array checks = json_of(get("/api/checks")).as_array();
  ASSERT_EQ(checks.size(), 12u);
  EXPECT_EQ(json::member(checks[0], "raw"), "213 200 1000");
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM checks").integer(), 50);
  EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM checks WHERE raw='213 200 1000'").integer(), 1);
}

// Drives an upload pass and a change of the same rating into each other on purpose, then shows
// which answers of the service end the sending and which leave it open.
TEST_F(Served, RatingsReachTheServiceOnceTheyHoldStill) {
  EXPECT_EQ(json_of(get("/api/rating/pending")), json::parse(R"({"job": null})"));
  // The request above was the first use, so it has set rating_since and saved it.
  const std::string since = json::to_text(json::member(core::load_settings(*app), "rating_since"));
  ASSERT_FALSE(since.empty());
  {
    sqlite::Connection con = db();
    // Job 7 finishes exactly at rating_since, the earliest time that still qualifies. Job 8
    // finished long before, so it is not offered, yet it can be rated by its id further down.
    con.execute(
        "INSERT INTO jobs (id, niche, country, queries_total, depth, concurrency, status, "
        "created_at, finished_at, scope) VALUES (7, 'plumber', 'US', 1, 1, 1, 'done', "
        "'2025-01-01 10:00:00', ?, 'Ohio'), (8, 'old', 'US', 1, 1, 1, 'done', "
        "'2025-01-01 10:00:00', '2000-01-01 00:00:00', '')",
        since);
    con.commit();
  }
  const json::Value offered = json::member(json_of(get("/api/rating/pending")), "job");
  EXPECT_EQ(json::member(offered, "id"), 7);
  EXPECT_EQ(json::member(offered, "leads"), 0);

  // The first rating is held at the service while the user changes it.
  service.hold_feedback();
  EXPECT_EQ(json_of(post("/api/jobs/7/rating", json::Object{{"stars", 3}})),
            json::parse(R"({"ok": true})"));
  // Waiting here makes sure that the request with 3 stars has left before the rating changes;
  // otherwise the pass might read 5 at once and the race would not take place.
  ASSERT_TRUE(test::eventually([&] { return service.feedback_waiting() == 1; }));
  EXPECT_EQ(json_of(post("/api/jobs/7/rating", json::Object{{"stars", 5}, {"text", "good"}})),
            json::parse(R"({"ok": true})"));
  service.release_feedback();
  // The pass that sent 3 stars must not mark the 5 as delivered; the offer route sends it.
  ASSERT_TRUE(test::eventually([&] {
    get("/api/rating/pending");
    // Both conditions are needed: the second post has arrived, and the row was marked after it.
    // The offer is fetched again in each round because a pass started while another runs returns
    // without sending.
    return service.feedback().size() >= 2 &&
           db().scalar("SELECT rating_sent FROM jobs WHERE id=7").integer() == 1;
  }));
  const std::vector<json::Value> sent = service.feedback();
  EXPECT_EQ(json::member(sent.front(), "stars"), 3);
  EXPECT_EQ(json::member(sent.back(), "stars"), 5);
  EXPECT_EQ(json::member(sent.back(), "text"), "good");
  EXPECT_EQ(json::member(sent.back(), "job_ref"), "7:2025-01-01 10:00:00");
  EXPECT_EQ(json::member(sent.back(), "scope"), "Ohio");
  EXPECT_EQ(json_of(get("/api/rating/pending")), json::parse(R"({"job": null})"));

  // A refusal for good is not sent again; a failure is.
  service.set_feedback_status(500);
  post("/api/jobs/8/rating", json::Object{{"stars", 2}});
  // The service records the request although it answers 500, so the count grows while the row
  // stays unsent.
  ASSERT_TRUE(test::eventually([&] { return service.feedback().size() == sent.size() + 1; }));
  service.set_feedback_status(403);
  ASSERT_TRUE(test::eventually([&] {
    get("/api/rating/pending");
    return db().scalar("SELECT rating_sent FROM jobs WHERE id=8").integer() == 1;
  }));
}

// Does not call sync(): the list stays open until the keeper's own first look has fetched the
// data, and the single request for us-blocks shows that one sync was enough.
TEST_F(Served, TheKeeperSyncsByItselfSoonAfterTheStart) {
  const json::Value view = validated(json::Object{{"text", "213 200 1234"}, {"country", "US"}});
  EXPECT_EQ(json::member(json::member(view, "counts"), "mobile"), 1);
  EXPECT_EQ(service.requests("us-blocks"), 1);
}

TEST_F(Served, TheNumberDatabaseRoutesReportAndSync) {
  // Read right after the start, before the keeper's first look at 5 seconds, so the database is
  // not ready yet.
  const json::Value status = json_of(get("/api/numberdb"));
  EXPECT_EQ(json::member(status, "ready"), false);
  EXPECT_EQ(json::member(status, "rate"), 20000);
  // Pins the number of members, so a status field that is added or dropped has to be changed here
  // as well.
  EXPECT_EQ(status.as_object().size(), 19u);
  sync();
  EXPECT_GT(json::member(json_of(get("/api/numberdb")), "blocks").as_int64(), 100'000);
}

}  // namespace
}  // namespace qm::validation
