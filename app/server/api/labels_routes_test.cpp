// The label routes over loopback: choices per niche and the moves of every job of the niche.
#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "app/server/leads/test_server.h"

namespace qm::api {
namespace {

using leads::test::TestServer;

// Exercises the label routes on a live test server over loopback and compares whole JSON answers
// as text. The fixture fills one plumber job with four leads; tests post choices, cleans and
// restores, then check the counts in the answer against the tables leads and leads_unrelated,
// between which the routes move rows. Choices belong to the niche, so some tests add a second
// plumber job and look for effects there. One test also watches the event that wakes the
// validator.
std::string compact(const json::Value& value) { return json::write(value, json::COMPACT); }

// A plumber list of a plumber, two pizza places (one category written twice over) and a lead
// without a category, whose every column is filled so that a move shows what it keeps.
class Labels : public ::testing::Test {
 protected:
  // The two pizza spellings differ in case and spacing but share the key "pizza restaurant", so
  // expected counts show 2 for it and 1 each for the plumber and the lead without a category.
  Labels() {
    job = server.add_job();
    for (const auto& [company, category, phone] :
         std::vector<std::tuple<std::string, sqlite::Value, std::string>>{
             {"Joe's Plumbing", "Plumber", "+15125550101"},
             {"Mario's", "Pizza restaurant", "+15125550102"},
             {"Luigi's", " pizza  Restaurant ", "+15125550103"},
             {"Nobody", nullptr, "+15125550104"}}) {
      server.add_lead(job, {{"company", company},
                            {"category", category},
                            {"phone", phone},
                            {"email", "x@y.com"},
                            {"website", "https://y.com"},
                            {"address", "1 Main"},
                            {"city", "Austin"},
                            {"state", "TX"},
                            {"postal", "78701"},
                            {"rating", "4.5"},
                            {"reviews", "12"},
                            {"place_id", "p" + phone},
                            {"toll_free", 0},
                            {"area_id", "u1"},
                            {"region", "TX"},
                            {"line_type", "mobile"},
                            {"carrier", "AT&T"},
                            {"validated_at", "2026-01-02 00:00:00"}});
    }
  }

  // Reads both tables as one list ordered by id, so a lead is found whichever table holds it and
  // snapshots taken before and after a move line up row by row. The UNION needs the two tables to
  // have the same number of columns.
  std::vector<sqlite::Row> all_leads() {
    return server.db().all(
        "SELECT * FROM leads UNION ALL SELECT * FROM leads_unrelated ORDER BY id");
  }

  TestServer server;
  std::int64_t job = 0;
};

// The expected order is by count, highest first, with the tie at 1 going to the empty key before
// "plumber". Nothing is hidden yet, so kept equals n for each label.
TEST_F(Labels, ListsAJobsLabelsWithTheirPlan) {
  EXPECT_EQ(
      compact(server.get_json("/api/jobs/" + std::to_string(job) + "/labels")),
      R"({"niche":"plumber","auto":false,"labels":[)"
      R"({"key":"pizza restaurant","label":"Pizza restaurant","n":2,"kept":2,"on":true,"why":"off"},)"
      R"j({"key":"","label":"(no label)","n":1,"kept":1,"on":true,"why":"off"},)j"
      R"({"key":"plumber","label":"Plumber","n":1,"kept":1,"on":true,"why":"off"}],)"
      R"("kept":4,"aside":0})");
  // Id 99 is a valid number without a row and gets the list's own error; the 20-digit id doesn't
  // fit 64 bits and is answered as an unknown path.
  EXPECT_EQ(server.get("/api/jobs/99/labels").body, R"({"error": "That list no longer exists."})");
  EXPECT_EQ(server.get("/api/jobs/99999999999999999999/labels").body, R"({"error": "not found"})");
  const TestServer empty;
  EXPECT_EQ(compact(const_cast<TestServer&>(empty).get_json("/api/niche-labels")),
            R"({"niche":"","labels":[]})");
}

TEST_F(Labels, CleanSetsAsideAndRestoreBringsBackEveryValue) {
  // Taken before the clean, as the reference for the values that restore must bring back.
  const std::vector<sqlite::Row> before = all_leads();
  const std::string path = "/api/jobs/" + std::to_string(job);
  // Both pizza leads go; the plumber and the lead without a category stay, so hidden and moved are
  // 2.
  EXPECT_EQ(server.post(path + "/clean", "").body,
            R"({"ok": true, "hidden": 2, "shown": 0, "moved": 2})");
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM leads_unrelated").integer(), 2);
  // After a clean the label still counts its 2 leads in n, while kept drops to 0. Over the whole
  // list, kept 2 and aside 2 add up to the four leads.
  const json::Value labels = server.get_json(path + "/labels");
  EXPECT_EQ(labels.at("auto"), true);
  EXPECT_EQ(
      compact(labels.at("labels").at(0)),
      R"({"key":"pizza restaurant","label":"Pizza restaurant","n":2,"kept":0,"on":false,"why":"auto"})");
  EXPECT_EQ(labels.at("kept").as_int64(), 2);
  EXPECT_EQ(labels.at("aside").as_int64(), 2);
  // The niche view knows no automatic hiding.
  EXPECT_EQ(compact(server.get_json("/api/niche-labels?niche=+PLUMBER+").at("labels").at(0)),
            R"({"key":"pizza restaurant","label":"pizza Restaurant","n":2,"on":true,"why":"off"})");

  EXPECT_EQ(server.post(path + "/restore", "").body,
            R"({"ok": true, "hidden": 0, "shown": 2, "moved": 2})");
  const std::vector<sqlite::Row> after = all_leads();
  ASSERT_EQ(after.size(), before.size());
  // Compares whole rows, which is why the fixture fills so many columns: a column lost on the way
  // out or back would show here, under the index of its row.
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(after[i].values(), before[i].values()) << i;
  }
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM leads").integer(), 4);
  // With nothing left aside, a second restore succeeds and reports zeros.
  EXPECT_EQ(server.post(path + "/restore", "").body,
            R"({"ok": true, "hidden": 0, "shown": 0, "moved": 0})");
}

TEST_F(Labels, StoresChoicesForTheNicheAndReplacesEveryJobOfIt) {
  // A second job of the same niche that skips unrelated leads by itself; its one lead is another
  // pizza place.
  const std::int64_t other = server.add_job({{"skip_unrelated", 1}});
  server.add_lead(other, {{"company", "Pepe's"}, {"category", "Pizza Restaurant"}});
  const std::string path = "/api/jobs/" + std::to_string(job) + "/labels";
  EXPECT_EQ(server.post(path, R"j({"label": "(no label)", "keep": false})j").body,
            R"({"ok": true, "hidden": 2, "shown": 0, "moved": 2})");  // and job 2's pizza
  // The choice is stored under the niche's key, and the shown text "(no label)" becomes the empty
  // label key.
  EXPECT_EQ(
      compact(server.db().first("SELECT niche_key, label, keep FROM niche_labels")->to_json()),
      R"({"niche_key":"plumber","label":"","keep":0})");

  // Choosing all gives each label an explicit choice, seen as "why":"you", and overrides the
  // second job's automatic hiding. The pizza count is now 3, since the niche view adds up both
  // jobs.
  EXPECT_EQ(server.post("/api/niche-labels", R"({"niche": " Plumber ", "bulk": "all"})").body,
            R"({"ok": true})");
  EXPECT_EQ(compact(server.get_json("/api/niche-labels?niche=plumber")),
            R"({"niche":"plumber","labels":[)"
            R"({"key":"pizza restaurant","label":"pizza Restaurant","n":3,"on":true,"why":"you"},)"
            R"j({"key":"","label":"(no label)","n":1,"on":true,"why":"you"},)j"
            R"({"key":"plumber","label":"Plumber","n":1,"on":true,"why":"you"}]})");
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM leads_unrelated").integer(), 0);

  // Restore on one job keeps the other's own automatic hiding.
  server.post("/api/niche-labels", R"({"niche": "plumber", "bulk": "suggested"})");
  // Three pizza leads are aside, two from the first job and one from the second. Restoring the
  // first job brings back 2, which leaves the single row whose job_id is read below.
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM leads_unrelated").integer(), 3);
  EXPECT_EQ(server.post("/api/jobs/" + std::to_string(job) + "/restore", "").body,
            R"({"ok": true, "hidden": 0, "shown": 2, "moved": 2})");
  EXPECT_EQ(server.db().scalar("SELECT job_id FROM leads_unrelated").integer(), other);

  // The bulk choice wins over the label sent with it: the three rows are the niche's own three
  // labels, and "x" isn't among them.
  server.post("/api/niche-labels", R"({"niche": "plumber", "bulk": "none", "label": "x"})");
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM niche_labels WHERE keep=0").integer(), 3);
}

TEST_F(Labels, LeadsBroughtBackToAValidatedListReopenItAndWakeTheValidator) {
  // Edits the database behind the server's back; the commit is needed for the server's connections
  // to see the change.
  const auto change = [&](const std::string& sql) {
    sqlite::Connection connection = server.db();
    connection.execute(sql);
    connection.commit();
  };
  change("UPDATE jobs SET validate=1");
  server.insert("validations", {{"kind", "list"},
                                {"name", "plumber"},
                                {"job_id", job},
                                {"created_at", "2026-01-02 00:00:00"},
                                {"finished_at", "2026-01-02 00:00:00"}});
  const std::string path = "/api/jobs/" + std::to_string(job);
  server.post(path + "/clean", "");
  // Setting leads aside gives the validator no new work, so the clean must not set the event.
  EXPECT_FALSE(server.app.validator_wake.is_set());

  // What the validator finds at the moment it wakes: the reopened list, committed.
  std::optional<sqlite::Value> seen;
  // Waits on another thread, so the read can happen while the restore request is still running. If
  // the event were set before the commit, this read could still find the old finished_at.
  std::jthread validator([&] {
    if (server.app.validator_wake.wait_for(30s)) {
      seen = server.db().scalar("SELECT finished_at FROM validations");
    }
  });
  server.post(path + "/restore", "");
  // Joining first makes it safe to read what the thread wrote to seen.
  validator.join();
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->is_null());

  // Without clearing, the check at the end could pass on the wake from the first restore.
  server.app.validator_wake.clear();
  change("UPDATE validations SET finished_at='2026-01-03 00:00:00'");
  // Repeats the round trip through the niche route: the first post sets the pizza leads aside, the
  // second brings them back and must reopen the list again.
  server.post("/api/niche-labels", R"({"niche": "plumber", "bulk": "suggested"})");
  server.post("/api/niche-labels", R"({"niche": "plumber", "bulk": "all"})");
  EXPECT_TRUE(server.app.validator_wake.is_set());
  EXPECT_TRUE(server.db().scalar("SELECT finished_at FROM validations").is_null());
}

TEST_F(Labels, RefusesWhatChangesNothing) {
  const std::string path = "/api/jobs/" + std::to_string(job) + "/labels";
  // Falsy flags count as absent, and keep without a label names nothing to change. A niche of
  // blanks is no niche, and an unknown bulk word is refused rather than ignored. A missing list is
  // reported before the empty body is looked at.
  const std::vector<std::tuple<std::string, std::string, int, std::string>> cases = {
      {path, "{}", 400, "Nothing to change."},
      {path, R"({"reset": false, "all": 0, "keep": true})", 400, "Nothing to change."},
      {"/api/jobs/99/labels", "{}", 404, "That list no longer exists."},
      {"/api/jobs/99/clean", "", 404, "That list no longer exists."},
      {"/api/jobs/99999999999999999999/restore", "", 404, "not found"},
      {"/api/niche-labels", R"({"niche": "  ", "label": "Plumber"})", 400, "Nothing to change."},
      {"/api/niche-labels", R"({"niche": "plumber", "bulk": "some"})", 400, "Nothing to change."},
      {"/api/niche-labels", R"({"niche": "plumber"})", 400, "Nothing to change."},
  };
  for (const auto& [target, body, status, error] : cases) {
    const http::Response response = server.post(target, body);
    EXPECT_EQ(response.status, status) << target << body;
    EXPECT_EQ(json::to_text(json::parse(response.body).at("error")), error) << target << body;
  }
  // None of the refused posts may leave a stored choice. This runs before the post below, which is
  // accepted although its label is a list.
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM niche_labels").integer(), 0);
  EXPECT_EQ(server.post("/api/niche-labels", R"({"niche": "plumber", "label": ["x"]})").status,
            200);
}

}  // namespace
}  // namespace qm::api
