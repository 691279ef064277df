/*
 * Sends searches through the real POST route table and checks both the answers and what the jobs
 * table holds afterwards. A recorded exchange stands in for the network, and the fixture's post()
 * joins it to a handler and returns status and parsed body.
 */
#include "app/server/api/jobs_create.h"

#include <gmock/gmock.h>

#include "app/server/api/routes.h"
#include "app/server/planning/test_app.h"
#include "common/files.h"

namespace qm::api {
namespace {

// An exchange that keeps what is answered.
class RecordedExchange final : public http::Exchange {
 public:
  explicit RecordedExchange(std::string target) : target_(std::move(target)) {}

  const std::string& method() const override { return method_; }
  const std::string& target() const override { return target_; }
  const http::Headers& headers() const override { return headers_; }
  std::string client() const override { return "127.0.0.1:1"; }
  // Nothing is read from here: the fixture gives the handler its parsed body directly.
  std::string read_body(std::size_t) override { return {}; }
  void respond(int status, const http::Headers&, std::string_view body) override {
    status_ = status;
    // Copies the text, since the view needn't outlive the call.
    body_ = body;
    responded_ = true;
  }
  bool responded() const override { return responded_; }

  int status_ = 0;
  std::string body_;

 private:
  std::string method_ = "POST";
  std::string target_;
  http::Headers headers_;
  bool responded_ = false;
};

class JobRoutes : public ::testing::Test {
 protected:
  // Runs anew for each test, so that each starts with an empty file at the scraper path.
  JobRoutes() {
    std::filesystem::create_directories(served.app.scraper.parent_path());
    files::replace(served.app.scraper, "");
  }

  // The status and the answer of a POST through the route table.
  std::pair<int, json::Value> post(const std::string& path, std::string_view body) {
    // Declared before the handler, which keeps a reference to it.
    RecordedExchange exchange(path);
    Handler handler(served.app, exchange);
    handler.set_body(json::parse(body).as_object());
    // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a value.
    EXPECT_TRUE(post_routes().dispatch(served.app, handler)) << path;
    return {exchange.status_, json::parse(exchange.body_)};
  }

  planning::test::TestApp served;
};

TEST_F(JobRoutes, PreviewsAnySearchWithoutStoringIt) {
  const auto [status, answer] = post("/api/preview", R"({"niche": "", "regions": ["TX"]})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer.at("areas_remaining"), 3);
  EXPECT_EQ(answer.at("too_many"), false);
  // The exact count makes the test fail when a field is added or dropped.
  EXPECT_EQ(answer.as_object().size(), 25U);
  sqlite::Connection con = served.db();
  EXPECT_EQ(con.scalar("SELECT COUNT(*) FROM jobs").integer(), 0);
}

TEST_F(JobRoutes, CreatesAJobOrSaysWhyNot) {
  const auto [status, answer] =
      post("/api/jobs", R"({"niche": " plumber #!# pro", "regions": ["OH", "TX"]})");
  EXPECT_EQ(status, 200);
  EXPECT_EQ(answer, json::parse(R"({"id": 1, "areas": 4})"));
  // The cases run in order after list 1 has been created. The first niche holds only a NUL and a
  // space and counts as empty; the second pairs a region with a country that doesn't have it. The
  // third repeats list 1 with other spacing and the regions swapped, and is still recognised as
  // the same search.
  const std::vector<std::tuple<std::string, int, std::string>> refusals = {
      {R"({"niche": "\u0000 ", "regions": ["TX"]})", 400,
       "Type what you're looking for, e.g. kitchen remodeler."},
      {R"({"niche": "x", "country": "gb", "regions": ["TX"]})", 400,
       "Pick at least one region on the map."},
      {R"({"niche": "plumber  pro", "regions": ["TX", "OH"]})", 409,
       "This search is already in your queue (list #1)."},
  };
  for (const auto& [body, code, message] : refusals) {
    EXPECT_EQ(post("/api/jobs", body),
              std::make_pair(code, json::Value(json::Object{{"error", message}})))
        << body;
  }
  sqlite::Connection con = served.db();
  // The stored niche has lost the outer space and the "#!#" of the text that was sent.
  EXPECT_EQ(con.scalar("SELECT niche FROM jobs WHERE id=1").text(), "plumber pro");
}

}  // namespace
}  // namespace qm::api
