#include <algorithm>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/testing/loopback.h"
#include "common/url.h"
#include "engine/web/server.h"
#include "engine/web/service.h"
#include "engine/web/sqlite/repo.h"

namespace qm::web {
namespace {

using ::testing::HasSubstr;

Job job(const std::string& id, WallTime date = Clock::system().now()) {
  Job made;
  made.ID = id;
  made.Name = "plumbers";
  made.Date = date;
  made.Status = StatusPending;
  made.Data.Keywords = {"plumber in Austin"};
  made.Data.Lang = "en";
  made.Data.Depth = 5;
  made.Data.MaxTime = 10min;
  return made;
}

class Web : public ::testing::Test {
 protected:
  files::TempDir folder;
  std::shared_ptr<JobRepository> repo = sqlite::New(folder / "jobs.db");
  Service service{repo, folder.path()};
};

TEST_F(Web, StoresJobsNewestFirstInWholeSeconds) {
  EXPECT_TRUE(repo->Select({}, {}).empty());
  EXPECT_EQ(repo->Count({}, {}), 0);
  const WallTime noon = WallTime(std::chrono::seconds(1767009600)) + 750ms;
  repo->Create({}, job("a", noon));
  repo->Create({}, job("b", noon));
  repo->Create({}, job("c", noon - 1h));
  const std::vector<Job> jobs = repo->Select({}, {});
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].ID, "b");
  EXPECT_EQ(jobs[1].ID, "a");
  EXPECT_EQ(jobs[0].Date, noon - 750ms);
  EXPECT_EQ(jobs[0].Data.MaxTime, 10min);
  EXPECT_EQ(repo->Select({}, {"", 0, 2}).size(), 1u);
  EXPECT_EQ(repo->Select({}, {StatusPending, 1, 0}).at(0).ID, "b");
  EXPECT_EQ(
      json::write(ToJSON(jobs[0].Data), json::COMPACT),
      R"({"keywords":["plumber in Austin"],"lang":"en","zoom":0,"lat":"","lon":"","fast_mode":false,)"
      R"("radius":0,"depth":5,"email":false,"extra_reviews":false,"max_time":600000000000,"proxies":null})");
  repo->Update({}, job("missing"));
  EXPECT_THROW(repo->Get({}, "missing"), NotFound);
}

TEST_F(Web, ChecksAJobBeforeItIsStored) {
  const std::vector<std::pair<std::function<void(Job&)>, std::string>> cases = {
      {[](Job& j) { j.ID.clear(); }, "missing id"},
      {[](Job& j) { j.Name.clear(); }, "missing name"},
      {[](Job& j) { j.Date = {}; }, "missing date"},
      {[](Job& j) { j.Data.Keywords.clear(); }, "missing keywords"},
      {[](Job& j) { j.Data.Lang.clear(); }, "missing lang"},
      {[](Job& j) { j.Data.Lang = "eng"; }, "invalid lang"},
      {[](Job& j) { j.Data.Depth = 0; }, "missing depth"},
      {[](Job& j) { j.Data.MaxTime = {}; }, "missing max time"},
      {[](Job& j) {
         j.Data.FastMode = true;
         j.Data.Lat = "1";
       },
       "missing geo coordinates"},
  };
  for (const auto& [change, message] : cases) {
    Job checked = job("x");
    change(checked);
    EXPECT_THAT([&] { checked.Validate(); },
                ::testing::ThrowsMessage<std::invalid_argument>(message));
  }
  Job negative = job("x");
  negative.Data.Depth = -3;
  negative.Data.MaxTime = -1s;
  EXPECT_NO_THROW(negative.Validate());
}

TEST_F(Web, PagesTheJobListAndReadsPlaces) {
  for (int i = 0; i < 41; ++i) repo->Create({}, job(fmt::format("job-{:02}", i)));
  JobPage page = service.ListJobs({}, 7, 20);
  EXPECT_EQ(page.CurrentPage, 3);
  EXPECT_EQ(page.Jobs.size(), 1u);
  EXPECT_FALSE(page.HasNext);
  EXPECT_EQ(page.PrevPage, 2);
  EXPECT_EQ(page.NextPage, 4);
  EXPECT_TRUE(page.HasPages);
  EXPECT_THAT([&] { service.csvPath("../x"); },
              ::testing::ThrowsMessage<std::invalid_argument>("invalid file name"));
  EXPECT_THAT([&] { service.GetCSV("job-01"); },
              ::testing::ThrowsMessage<PlacesNotFound>("csv file not found for job job-01"));

  const std::vector<Place> places = parsePlaces(
      "title,latitude,longitude,review_rating,title\n"
      "a,0,0,4.5,A\n"
      "b,0,12.5,4.5,B\n"
      "c,91,1,1,C\n"
      "d,1,,1,D\n"
      "e,1,2,NaN,E\n"
      "f,1,2,\"4,5\"\n"
      "g,+1.5,-2,+4,G\n");
  ASSERT_EQ(places.size(), 4u);
  EXPECT_EQ(places[0].Title, "B");  // the later of two columns of one name
  EXPECT_EQ(places[0].ReviewRating, 4.5);
  EXPECT_EQ(places[1].ReviewRating, 0);
  EXPECT_EQ(places[2].Title, "");  // a short row
  EXPECT_EQ(places[3].Latitude, 1.5);
  EXPECT_EQ(places[3].ReviewRating, 4);
  EXPECT_TRUE(parsePlaces("title,latitude\n").empty());
  service.Delete({}, "job-00");  // no file: the row goes all the same
  EXPECT_EQ(repo->Count({}, {}), 40);
}

class WebServer : public Web {
 protected:
  WebServer() {
    server =
        std::make_unique<Server>(std::make_shared<Service>(repo, folder.path()), "127.0.0.1:0");
    thread = std::thread([this] { server->Start(running.context()); });
  }
  ~WebServer() override {
    running.cancel();
    thread.join();
  }
  http::Response send(const std::string& method, const std::string& path,
                      const std::string& body = "", http::Headers headers = {}) {
    http::Request request{.method = method,
                          .url = fmt::format("http://127.0.0.1:{}{}", server->Port(), path),
                          .headers = std::move(headers),
                          .body = body};
    return http::send(request);
  }

  std::unique_ptr<Server> server;
  CancelScope running;
  std::thread thread;
};

TEST_F(WebServer, AnswersTheAPI) {
  http::Response created =
      send("POST", "/api/v1/jobs",
           R"({"name":"p","keywords":["plumber"],"lang":"en","depth":1,"max_time":120,)"
           R"("proxies":["http://ann:secret@127.0.0.1:9"]})");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id(json::parse(created.body).at("id").as_string());
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const http::Response one = send("GET", "/api/v1/jobs/" + upper);
  ASSERT_EQ(one.status, 200);
  const json::Value read = json::parse(one.body);
  EXPECT_EQ(read.at("ID"), json::Value(id));
  EXPECT_EQ(read.at("Data").at("max_time"), json::Value(120'000'000'000));
  EXPECT_THAT(one.body, HasSubstr("http://ann:xxxxx@127.0.0.1:9"));
  EXPECT_EQ(repo->Get({}, id).Data.Proxies.at(0), "http://ann:secret@127.0.0.1:9");

  EXPECT_EQ(send("GET", "/api/v1/jobs").status, 200);
  EXPECT_EQ(send("PUT", "/api/v1/jobs").body,
            "{\"code\":405,\"message\":\"Method not allowed\"}\n");
  EXPECT_THAT(send("POST", "/api/v1/jobs",
                   R"({"name":"p","keywords":["k"],"lang":"en","depth":1,"max_time":0})")
                  .body,
              HasSubstr("missing max time"));
  EXPECT_EQ(send("POST", "/api/v1/jobs", "{").status, 422);
  // Numbers beyond what the job holds are refused, not wrapped round.
  EXPECT_EQ(send("POST", "/api/v1/jobs",
                 R"({"name":"p","keywords":["k"],"lang":"en","depth":1,"max_time":10000000000})")
                .body,
            "{\"code\":422,\"message\":\"max_time is out of range\"}\n");
  EXPECT_EQ(send("POST", "/api/v1/jobs",
                 R"({"name":"p","keywords":["k"],"lang":"en","depth":4294967297,"max_time":200})")
                .body,
            "{\"code\":422,\"message\":\"depth is out of range\"}\n");
  EXPECT_EQ(send("POST", "/api/v1/jobs",
                 R"({"name":7,"keywords":["k"],"lang":"en","depth":1,"max_time":200})")
                .body,
            "{\"code\":422,\"message\":\"name must be a text\"}\n");
  EXPECT_EQ(send("GET", "/api/v1/jobs/not-a-uuid").body,
            "{\"code\":422,\"message\":\"Invalid ID\"}\n");
  const std::string unknown = "/api/v1/jobs/6f0c1d9e-2f1a-4c33-9a57-0b3f5e1d2c4b";
  EXPECT_EQ(send("GET", unknown).body, "{\"code\":404,\"message\":\"Not Found\"}\n");
  EXPECT_EQ(send("DELETE", unknown).status, 200);
  const http::Response download = send("GET", "/download?id=" + id);
  EXPECT_EQ(download.status, 404);
  EXPECT_EQ(download.body, "csv file not found for job " + id + "\n");
  EXPECT_EQ(send("DELETE", "/api/v1/jobs/" + id).status, 200);
  EXPECT_EQ(send("GET", "/api/v1/jobs").body, "null\n");
}

TEST_F(WebServer, ServesThePagesWithTheirChecksAndHeaders) {
  const http::Response main = send("GET", "/anything");
  EXPECT_EQ(main.status, 200);
  EXPECT_THAT(main.body, HasSubstr("Start Scraping"));
  EXPECT_EQ(http::find_header(main.headers, "X-Frame-Options").value_or(""), "DENY");
  EXPECT_THAT(std::string(http::find_header(main.headers, "Content-Security-Policy").value_or("")),
              HasSubstr("script-src 'self' https://cdn.redoc.ly https://cdnjs.cloudflare.com"));
  EXPECT_EQ(send("POST", "/").status, 405);
  http::Headers large;  // heads of up to 1 MiB pass
  for (int i = 0; i < 12; ++i)
    large.push_back({fmt::format("X-Large-{}", i), std::string(60'000, 'a')});
  EXPECT_EQ(send("GET", "/", "", large).status, 200);
  const http::Response missing = send("GET", "/static/none.css");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(http::find_header(missing.headers, "X-Content-Type-Options").value_or(""), "nosniff");
  EXPECT_EQ(send("GET", "/static/css/main.css").status, 200);
  EXPECT_THAT(send("GET", "/static/spec/spec.yaml").body,
              HasSubstr("ID: {type: string, format: uuid}"));
  EXPECT_EQ(send("GET", "/view?id=nope").body, "Invalid ID\n");
  const http::Headers form{{"Content-Type", "application/x-www-form-urlencoded"}};
  const auto scrape = [&](const std::string& body) { return send("POST", "/scrape", body, form); };
  const std::string fields = "name=n&lang=en&zoom=15&radius=1&latitude=0&longitude=0&depth=1";
  EXPECT_EQ(scrape(fields + "&maxtime=2m&keywords=a").body, "max time must be more than 3m\n");
  EXPECT_EQ(scrape(fields + "&maxtime=soon&keywords=a").body, "invalid max time\n");
  EXPECT_EQ(scrape(fields + "&maxtime=-5m&keywords=a").body, "max time must be more than 3m\n");
  EXPECT_EQ(scrape(fields + "&maxtime=%2B10m&keywords=a").status, 200);
  EXPECT_EQ(scrape(fields + "&maxtime=3m").body, "missing keywords\n");
  EXPECT_EQ(scrape(fields + "&maxtime=3m&keywords=%0A%20%0A").body, "missing keywords\n");
  const http::Response made =
      scrape(fields + "&maxtime=3m&keywords=" + url::escape_form("a <b>\nc"));
  EXPECT_EQ(made.status, 200) << made.body;
  EXPECT_THAT(made.body, HasSubstr("status-pending"));
  EXPECT_THAT(made.body, ::testing::Not(HasSubstr("View")));
  EXPECT_THAT(made.body, HasSubstr("hidden></div>"));  // one page: no pagination
  const std::vector<Job> jobs = repo->Select({}, {});
  const auto found = std::find_if(jobs.begin(), jobs.end(),
                                  [](const Job& job) { return job.Data.Keywords.size() == 2; });
  ASSERT_NE(found, jobs.end());
  const Job& stored = *found;
  EXPECT_EQ(stored.Data.Keywords, (std::vector<std::string>{"a <b>", "c"}));

  // A finished job's map escapes what the places hold.
  Job done = stored;
  done.Status = StatusOK;
  repo->Update({}, done);
  files::replace(folder / (done.ID + ".csv"), "title,latitude,longitude\n\"</script><b>x\",1,2\n");
  const http::Response view = send("GET", "/view?id=" + done.ID);
  EXPECT_EQ(view.status, 200);
  EXPECT_THAT(view.body, HasSubstr(R"(\u003c/script\u003e\u003cb\u003ex)"));
  EXPECT_THAT(send("GET", "/jobs").body, HasSubstr("View"));
  EXPECT_EQ(send("GET", "/download?id=" + done.ID).status, 200);
  // A results file that cannot be read is an error, not an empty map.
  const std::string unreadable = "6f0c1d9e-2f1a-4c33-9a57-0b3f5e1d2c4b";
  std::filesystem::create_directories(folder / (unreadable + ".csv"));
  const http::Response broken = send("GET", "/view?id=" + unreadable);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body, "internal server error\n");
}

TEST(MaskProxy, HidesThePasswordWhateverTheURLsForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://ann:secret@127.0.0.1:9", "http://ann:xxxxx@127.0.0.1:9"},
      {"http://ann:se/cr?et#x@host:8080", "http://ann:xxxxx@host:8080"},
      {"http://ann:se[cret@host:8080", "http://ann:xxxxx@host:8080"},
      {"socks5://ann:p@ss@host:1080", "socks5://ann:xxxxx@host:1080"},
      {"ann:secret@host:8080", "ann:xxxxx@host:8080"},
      {"ann:pa://ss@host:8080", "ann:xxxxx@host:8080"},
      {"http://ann@host:8080", "http://ann@host:8080"},
      {"http://host:8080", "http://host:8080"},
  };
  for (const auto& [proxy, shown] : cases) EXPECT_EQ(MaskProxy(proxy), shown) << proxy;
}

TEST_F(WebServer, PutsTheSecurityHeadersOnTheHTTPLayersOwnAnswersToo) {
  const auto hasHeaders = [](const std::string& answer) {
    return answer.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos &&
           answer.find("\r\nX-Frame-Options: DENY\r\n") != std::string::npos &&
           answer.find("\r\nX-XSS-Protection: 1; mode=block\r\n") != std::string::npos &&
           answer.find("\r\nContent-Security-Policy: default-src 'self'; ") != std::string::npos;
  };
  const std::string head = "Host: 127.0.0.1\r\n";
  const std::pair<std::string, std::string> cases[] = {
      {"GET / HTTP/1.1\r\n" + head + "Bad header\r\n\r\n", "HTTP/1.0 400 "},
      {"GET / HTTP/1.1\r\n" + head + "X: " + std::string(1 << 21, 'a') + "\r\n\r\n",
       "HTTP/1.0 431 "},
      // A form whose body is not framed as its head says.
      {"POST /scrape HTTP/1.1\r\n" + head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n",
       "HTTP/1.0 500 "},
      {"GET /anything HTTP/1.1\r\n" + head + "\r\n", "HTTP/1.0 200 "},
  };
  for (const auto& [request, status] : cases) {
    const std::string answer = test::raw_exchange(server->Port(), request);
    EXPECT_TRUE(answer.starts_with(status)) << answer.substr(0, 200);
    EXPECT_TRUE(hasHeaders(answer)) << answer.substr(0, 800);
  }
  const std::string failedRead =
      test::raw_exchange(server->Port(), "POST /scrape HTTP/1.1\r\n" + head +
                                             "Transfer-Encoding: chunked\r\n\r\nzz\r\n");
  EXPECT_THAT(failedRead, ::testing::EndsWith("\r\n\r\nbad chunk\n")) << failedRead;
}

}  // namespace
}  // namespace qm::web
