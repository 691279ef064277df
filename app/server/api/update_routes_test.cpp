#include <gmock/gmock.h>

#include "app/server/api/handler.h"
#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/updater/test_fixture.h"
#include "common/http_client.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"

namespace qm::api {
namespace {

class UpdateRoutes : public ::testing::Test, public updater::test::Fixture {
 protected:
  UpdateRoutes() {
    config.compiled = false;
    app.updater = std::make_unique<updater::Updater>(config, clock);
    json::Object payload{{"product", "quillmoor-update"}, {"os", config.channel}, {"version", "2"}};
    sign(payload);
  }

  http::Response get(const std::string& path) { return http::send({.url = server.url(path)}); }
  http::Response post(const std::string& path, std::string body) {
    return http::send({.method = "POST",
                       .url = server.url(path),
                       .headers = {{"X-Requested-With", std::string(REQUEST_MARKER)}},
                       .body = std::move(body)});
  }
  void scrape(std::optional<std::int64_t> job) {
    app.current.update([&](core::Current& current) { current.job = job; });
  }

  qm::test::FakeClock clock;
  core::App app{folder / "MacOS", config.home, qm::test::free_port(), {}};
  qm::test::LoopbackServer server{[this](http::Exchange& exchange) { handle(app, exchange); },
                                  app.port, SERVER_VERSION};
};

TEST_F(UpdateRoutes, TheCheckSaysWhetherAScrapeRunsAndIsForcedByForceOneAlone) {
  const std::optional<json::Object> first = json::parse_object(get("/api/update").body);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->at("latest"), "2");
  EXPECT_EQ(first->at("running"), false);
  EXPECT_EQ(std::prev(first->end())->key(), "running");
  for (const std::string& query :
       std::vector<std::string>{"?force=true", "?force=1&force=1", "?force=", "?force=0"}) {
    EXPECT_EQ(get("/api/update" + query).status, 200);
  }
  EXPECT_EQ(service.offer_requests(), 1);
  get("/api/update?force=1");
  EXPECT_EQ(service.offer_requests(), 2);

  scrape(4);
  EXPECT_EQ(json::parse_object(get("/api/update").body)->at("running"), true);
}

TEST_F(UpdateRoutes, InstallWaitsForARunningScrapeUnlessForced) {
  scrape(4);
  for (const std::string& body :
       std::vector<std::string>{"", R"({"force": false})", R"({"force": 0})", R"({"force": ""})"}) {
    const http::Response refused = post("/api/update/install", body);
    EXPECT_EQ(refused.status, 409) << body;
    EXPECT_EQ(refused.body,
              R"({"error": "A scrape is running. Update after it finishes, or update now and it )"
              R"(continues by itself."})");
  }
  EXPECT_EQ(app.updater->state(), updater::Progress{});

  const http::Response started = post("/api/update/install", R"({"force": true})");
  EXPECT_EQ(started.status, 200);
  EXPECT_EQ(started.body, R"({"ok": true})");
  // This app is no packaged one, so the installation ends with that.
  EXPECT_TRUE(qm::test::eventually([&] { return !app.updater->state().error.empty(); }));
  EXPECT_EQ(app.updater->state().error, updater::NOT_BUILT);

  scrape(std::nullopt);
  EXPECT_EQ(post("/api/update/install", "").status, 200);
}

}  // namespace
}  // namespace qm::api
