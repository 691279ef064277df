/*
 * Tests the HTTP side at two levels. The Handler tests call it directly on an exchange that
 * records the answer, so that headers and bytes can be compared exactly. The Served tests send
 * real requests over the loopback to a server that shares its app object with the test: a test
 * prepares files, database rows or app.current, sends a request and compares the answer. Requests
 * go through the HTTP client, or as raw text where the exact bytes of the request matter.
 */
#include <gmock/gmock.h>

#include "app/server/api/handler.h"
#include "app/server/api/pages.h"
#include "app/server/api/routes.h"
#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/startup/schema.h"
#include "common/files.h"
#include "common/gzip.h"
#include "common/http_client.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"

namespace qm::api {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// An exchange that keeps what is answered.
class RecordedExchange final : public http::Exchange {
 public:
  explicit RecordedExchange(http::Headers headers) : headers_(std::move(headers)) {}

  const std::string& method() const override { return method_; }
  const std::string& target() const override { return target_; }
  const http::Headers& headers() const override { return headers_; }
  std::string client() const override { return "127.0.0.1:1"; }
  // The recorded request is a GET without a body.
  std::string read_body(std::size_t) override { return {}; }
  void respond(int status, const http::Headers& headers, std::string_view body) override {
    status_ = status;
    sent_headers = headers;
    sent_body = body;
    responded_ = true;
  }
  bool responded() const override { return responded_; }

  http::Headers sent_headers;
  std::string sent_body;
  int status_ = 0;

 private:
  std::string method_ = "GET";
  std::string target_ = "/";
  http::Headers headers_;
  bool responded_ = false;
};

// Keeps order and repetitions, so a comparison also notices a header that is sent twice or in
// another place.
std::vector<std::string> names_of(const http::Headers& headers) {
  std::vector<std::string> names;
  for (const http::Header& header : headers) names.push_back(header.name);
  return names;
}

TEST(Handler, CompressesTextLongerThan1024BytesForClientsThatTakeGzip) {
  const files::TempDir folder;
  const core::App app(folder.path(), folder.path(), 1, {});
  struct Case {
    std::size_t size;
    std::string accept;
    std::string content_type;
    bool compressed;
  };
  // The limit lies between the first two rows: 1024 bytes go out as they are, 1025 are compressed.
  // The name gzip must be in lower case, and PNG data is left alone while SVG, being text, is not.
  const std::vector<Case> cases = {
      {1024, "gzip", "text/csv", false},     {1025, "gzip, deflate, br", "text/csv", true},
      {1025, "", "text/csv", false},         {1025, "deflate", "text/csv", false},
      {1025, "GZIP", "text/csv", false},     {2000, "gzip", "image/png", false},
      {2000, "gzip", "image/svg+xml", true}, {2000, "gzip", "application/json", true},
      {0, "gzip", "text/plain", false},
  };
  for (const Case& test : cases) {
    RecordedExchange exchange({{"Accept-Encoding", test.accept}});
    Handler handler(app, exchange);
    const std::string body(test.size, 'x');
    handler.send_bytes(body, test.content_type, {{"X-Extra", "1"}});
    // The bytes themselves are compared, so the handler must use level 6, and gzip must give the
    // same output for the same input.
    const std::string sent = test.compressed ? gzip(body, 6) : body;
    EXPECT_EQ(exchange.sent_body, sent) << test.size << test.accept << test.content_type;
    std::vector<std::string> expected = {"Content-Type", "X-Extra"};
    // The caller's own headers come before those of the compression, and Content-Length is last.
    if (test.compressed) expected.insert(expected.end(), {"Content-Encoding", "Vary"});
    expected.push_back("Content-Length");
    EXPECT_EQ(names_of(exchange.sent_headers), expected);
    // The length is that of the bytes sent, after compression, not that of the original body.
    EXPECT_EQ(http::find_header(exchange.sent_headers, "Content-Length"),
              std::to_string(sent.size()));
  }
}

TEST(Handler, SendsJsonSpacedAndUnescaped) {
  const files::TempDir folder;
  const core::App app(folder.path(), folder.path(), 1, {});
  RecordedExchange exchange({});
  // The members stay in the order in which they were added, b before a, and are not sorted.
  Handler(app, exchange).send_json(json::Object{{"b", "Zoë"}, {"a", json::Array{1, 2.5}}}, 409);
  EXPECT_EQ(exchange.status_, 409);
  EXPECT_EQ(exchange.sent_body, R"({"b": "Zoë", "a": [1, 2.5]})");
  EXPECT_EQ(http::find_header(exchange.sent_headers, "Cache-Control"), "no-store");
}

TEST(Handler, SplitsTargetsIntoPathAndQuery) {
  // Query and fragment are cut off, as are scheme and host of an absolute target. A closing slash
  // and percent escapes stay as they are. Parameters after a semicolon go only when they are in
  // the last segment: /a/b;p=1 becomes /a/b, but /a;x/b stays whole.
  const std::vector<std::pair<std::string, std::string>> paths = {
      {"/api/jobs?x=1#f", "/api/jobs"},
      {"/api/jobs/", "/api/jobs/"},
      {"/api/jobs/%31", "/api/jobs/%31"},
      {"http://h:1/api/about?x", "/api/about"},
      {"/a/b;p=1?q", "/a/b"},
      {"/a;x/b", "/a;x/b"},
  };
  for (const auto& [target, path] : paths) EXPECT_EQ(path_of(target), path) << target;
  // Repeated names collect their values in order. Names without a value, b and c here, are
  // dropped, a plus is a space, and the byte FF, which is not valid UTF-8, becomes U+FFFD. The a=9
  // belongs to the fragment and does not count.
  const core::Query query = query_of("/x?a=1&b=&a=two+words&c&d=%C3%A9%FF#a=9");
  EXPECT_EQ(query, (core::Query{{"a", {"1", "two words"}}, {"d", {"é\uFFFD"}}}));
}

// A server of a test app on a port of its own.
class Served : public ::testing::Test {
 protected:
  Served() {
    std::filesystem::create_directories(folder / "MacOS" / "static");
    std::filesystem::create_directories(folder / "MacOS" / "data");
    std::filesystem::create_directories(folder / "home" / "jobs");
    files::replace(folder / "MacOS" / "static" / "index.html", "<p>page</p>");
    // With 3002 bytes the map is long enough to be compressed.
    files::replace(folder / "MacOS" / "data" / "us_map.json", std::string(3000, ' ') + "{}");
    // This file exists but is not served, so a 404 for it shows that being in the folder is not
    // enough.
    files::replace(folder / "MacOS" / "data" / "areas.json", "{}");
  }

  // Sends the text as it stands, for requests with a wrong host, length or method.
  std::string raw(std::string_view request) { return test::raw_exchange(app.port, request); }

  http::Response get(const std::string& path, http::Headers headers = {}) {
    return http::send({.url = server.url(path), .headers = std::move(headers)});
  }

  // The default header is the marker without which a POST is refused with 403.
  http::Response post(const std::string& path, std::string body,
                      http::Headers headers = {{"X-Requested-With", "tarn-leads"}}) {
    return http::send({.method = "POST",
                       .url = server.url(path),
                       .headers = std::move(headers),
                       .body = std::move(body)});
  }

  files::TempDir folder;
  // The app needs to know its port, because the Host header is checked against it; the server
  // below listens on the same one.
  core::App app{folder / "MacOS", folder / "home", test::free_port(), {}};
  // The server's function uses app, so it is declared after it and is destroyed before it.
  test::LoopbackServer server{[this](http::Exchange& exchange) { handle(app, exchange); }, app.port,
                              SERVER_VERSION};
};

TEST_F(Served, RefusesForeignHostsBeforeAnythingElse) {
  const std::string port = std::to_string(app.port);
  // The host must match exactly: upper case, a missing port, another port and the IPv6 loopback
  // are all refused.
  for (const std::string& host : {"LOCALHOST:" + port, std::string("localhost"),
                                  "127.0.0.1:" + std::to_string(app.port + 1), "[::1]:" + port}) {
    // An unknown path and a real action get the same 403, so the host is checked before the route
    // is looked up.
    for (const char* method : {"GET /nowhere", "POST /api/quit"}) {
      EXPECT_THAT(raw(std::string(method) + " HTTP/1.1\r\nHost: " + host +
                      "\r\nX-Requested-With: tarn-leads\r\n\r\n"),
                  AllOf(StartsWith("HTTP/1.0 403"), HasSubstr(R"({"error": "bad host"})")))
          << host << method;
    }
  }
  // A request without any Host header is refused too.
  EXPECT_THAT(raw("GET /api/about HTTP/1.0\r\n\r\n"), StartsWith("HTTP/1.0 403"));
  EXPECT_EQ(get("/api/about", {{"Host", "localhost:" + port}}).status, 200);
}

TEST_F(Served, ChecksPostsBeforeTheirRoute) {
  struct Case {
    std::string headers;
    std::string body;
    std::string status;
    std::string error;
  };
  const std::string host = "Host: 127.0.0.1:" + std::to_string(app.port) + "\r\n";
  const std::string marker = "X-Requested-With: tarn-leads\r\n";
  // The rows follow the order of the checks: the marker, the length, the size, the JSON, and last
  // the route. 67108865 is one byte more than 64 * 1024 * 1024, and it is refused by the header
  // alone, as no body follows. The body must be a JSON object, so [] and null fail, while no body
  // at all passes and gets as far as the 404.
  const std::vector<Case> cases = {
      {"", "{}", "403", "forbidden"},
      {marker + "Content-Length: ten\r\n", "", "400", "bad json"},
      {marker + "Content-Length: -4\r\n", "", "400", "bad json"},
      {marker + "Content-Length: 67108865\r\n", "", "413", "File too big (max 64 MB)."},
      {marker + "Content-Length: 2\r\n", "[]", "400", "bad json"},
      {marker + "Content-Length: 4\r\n", "null", "400", "bad json"},
      {marker + "Content-Length: 3\r\n", "{\"a", "400", "bad json"},
      {marker, "", "404", "not found"},
      {marker + "Content-Length: 2\r\n", "{}", "404", "not found"},
  };
  for (const Case& test : cases) {
    EXPECT_THAT(raw("POST /api/nowhere HTTP/1.1\r\n" + host + test.headers + "\r\n" + test.body),
                AllOf(StartsWith("HTTP/1.0 " + test.status),
                      EndsWith(R"({"error": ")" + test.error + "\"}")))
        << test.headers << test.body;
  }
}

TEST_F(Served, RoutesByWholePathInOrder) {
  const std::string host = "127.0.0.1:" + std::to_string(app.port);
  EXPECT_EQ(get("/api/about?x=1").body, R"({"product": "quillmoor", "app_version": "1.0.0"})");
  // A route matches the whole path and its case: a closing slash, capitals, or letters in place of
  // a job number find nothing.
  for (const char* path : {"/api/about/", "/API/about", "/api/jobs/abc/log", "/static/",
                           "/static/favicon.SVG", "/data/areas.json", "/static/app.js"}) {
    const http::Response response = get(path);
    EXPECT_EQ(response.status, 404) << path;
    EXPECT_EQ(response.body, R"({"error": "not found"})") << path;
  }
  // A digit of another script is no id; sent raw, as a client may.
  EXPECT_THAT(raw("GET /api/jobs/\u0667/log HTTP/1.0\r\nHost: " + host + "\r\n\r\n"),
              StartsWith("HTTP/1.0 404"));
  // The path exists for GET only, and to a POST it is unknown. Methods other than these two get
  // 501, whatever the path.
  EXPECT_EQ(post("/api/about", "").status, 404);
  EXPECT_THAT(raw("HEAD / HTTP/1.0\r\nHost: " + host + "\r\n\r\n"), StartsWith("HTTP/1.0 501"));
  EXPECT_THAT(raw("PUT / HTTP/1.0\r\nHost: " + host + "\r\n\r\n"), StartsWith("HTTP/1.0 501"));
}

TEST_F(Served, ServesThePageAndTheFilesOfTheTableOnly) {
  EXPECT_EQ(get("/").body, "<p>page</p>");
  EXPECT_EQ(get("/index.html").body, "<p>page</p>");
  // The query plays no part in finding the file.
  const http::Response map = get("/data/us_map.json?v=2", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(map.status, 200);
  EXPECT_EQ(http::find_header(map.headers, "Cache-Control"), "max-age=3600");
  EXPECT_EQ(http::find_header(map.headers, "Content-Encoding"), "gzip");
  // The icon is a known path whose file was never made here. It gets its own message, unlike an
  // unknown path such as /static/app.js, which is answered with "not found".
  const http::Response icon = get("/static/favicon.svg");
  EXPECT_EQ(icon.status, 404);
  EXPECT_EQ(icon.body,
            R"({"error": "Quillmoor was moved or deleted while running. Open it again."})");

  // The page was served a moment ago. That its removal shows at once means that it is read from
  // the disk for each request.
  std::filesystem::remove(folder / "MacOS" / "static" / "index.html");
  const http::Response moved = get("/");
  // The replacement page comes with 200 and no-store, so that a browser shows it and does not keep
  // it.
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(http::find_header(moved.headers, "Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(http::find_header(moved.headers, "Cache-Control"), "no-store");
  EXPECT_THAT(moved.body, HasSubstr("Open Quillmoor again"));
  EXPECT_EQ(moved.body, moved_page());
}

TEST_F(Served, ShowsTheTailOfAJobsLog) {
  // No row of a job is made: the log is found by its folder alone.
  const auto folder7 = app.jobs_dir / "7";
  std::filesystem::create_directories(folder7);
  files::replace(folder7 / "scraper.log", "old\n");
  // The number in the path is read as an integer, so 007 is job 7.
  EXPECT_EQ(get("/api/jobs/007/log").body, R"({"log": "old\n"})");
  // The cut falls inside "é", whose lone second byte is dropped.
  files::replace(folder7 / "scraper.log", "x" + std::string("é") + std::string(11'999, 'y'));
  // The file has 1 + 2 + 11,999 = 12,002 bytes. Its last 12,000 begin with the second byte of "é";
  // without that byte 11,999 remain.
  EXPECT_EQ(json::to_text(json::parse(get("/api/jobs/7/log").body).at("log")),
            std::string(11999, 'y'));
  // A job without a log and a number too large for an integer both give an empty log, not an
  // error.
  for (const char* path : {"/api/jobs/8/log", "/api/jobs/99999999999999999999999/log"}) {
    EXPECT_EQ(get(path).body, R"({"log": ""})") << path;
  }
}

TEST_F(Served, QuitIsRefusedWhileAScrapeRunsUnlessForced) {
  // Nothing really runs: the job number in the shared state is what the route goes by.
  app.current.update([](core::Current& current) { current.job = 3; });
  // An empty body counts as not forced, and the query is ignored.
  const http::Response refused = post("/api/quit?now", "");
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body,
            R"({"error": "A scrape is running. Quit anyway? It will continue next time."})");
  // The value of force counts, not its presence: 0 is a no.
  EXPECT_EQ(post("/api/quit", R"({"force": 0})").status, 409);
}

TEST_F(Served, TheRebuildNeedsItsScript) {
  // The fixture makes no build_scraper.sh, so there is nothing to run.
  const http::Response response = post("/api/scraper/update", "");
  EXPECT_EQ(response.status, 400);
  EXPECT_THAT(response.body, HasSubstr("updated together with the app"));
  // An ok of null means that no rebuild has finished yet; the refused one left no trace.
  EXPECT_EQ(get("/api/scraper/status").body, R"({"running": false, "output": "", "ok": null})");
}

TEST_F(Served, RebuildsOneAtATimeAndKeepsTheResult) {
  // The script waits for the file "go", so the test decides when it ends and can look at the
  // running state without a race. It looks for that file in its working folder, which must
  // therefore be the one that holds the script.
  files::replace(
      folder / "build_scraper.sh",
      "while [ ! -e go ]; do sleep 0.01; done\nprintf 'out\\r\\n'\necho err >&2\nexit 3\n");
  EXPECT_EQ(post("/api/scraper/update", "").body, R"({"started": true})");
  EXPECT_EQ(post("/api/scraper/update", "").body, R"({"error": "Update is already running."})");
  EXPECT_EQ(get("/api/scraper/status").body, R"({"running": true, "output": "", "ok": null})");
  files::replace(folder / "go", "");
  // The rebuild ends in its own time, so the status is asked until it fits. Both output streams
  // are in one text, the carriage return is gone, and the exit status 3 makes ok false.
  EXPECT_TRUE(test::eventually([&] {
    return get("/api/scraper/status").body ==
           R"({"running": false, "output": "out\nerr\n", "ok": false})";
  }));
  // The rebuild is over by now, so the refusal comes from the scrape alone.
  app.current.update([](core::Current& current) { current.job = 3; });
  EXPECT_EQ(post("/api/scraper/update", "").body,
            R"({"error": "Wait until the running scrape finishes."})");
}

TEST_F(Served, RatesAListOrDismissesTheOffer) {
  // The fixture makes no tables. The job inserted below is the first row and so gets the number 1.
  startup::init_db(app);
  sqlite::Connection connection = core::db(app);
  connection.execute(
      "INSERT INTO jobs (niche, country, queries_total, depth, concurrency, status, created_at) "
      "VALUES ('a', 'US', 1, 6, 4, 'done', 'x')");
  connection.commit();
  // Reads the row anew at each call, to see what the server has committed since.
  const auto rating = [&] {
    return json::Value(connection
                           .first("SELECT rating, rating_state, rating_text, rating_sent "
                                  "FROM jobs")
                           ->to_json());
  };
  const auto stored = [](json::Value stars, std::string state, std::string text, int sent) {
    return json::Value(json::Object{{"rating", std::move(stars)},
                                    {"rating_state", std::move(state)},
                                    {"rating_text", std::move(text)},
                                    {"rating_sent", sent}});
  };
  struct Case {
    std::string body;
    std::string answer;
    json::Value after;
  };
  const std::string long_text(2500, 'w');
  // All cases work on the same row, so their order matters: each starts from what the one before
  // left. Stars must be a whole number from 1 to 5; true does not pass for 1. A dismissal wins
  // over stars in the same request, does not prevent a later rating, and leaves a rated list as it
  // is. Storing stars turns rating_sent from 1 to 0. A text needs stars first, then is trimmed and
  // cut from 2500 to 2000 characters.
  const std::vector<Case> cases = {
      {R"({"text": "nice"})", R"({"error": "pick the stars first"})", stored(nullptr, "", "", 1)},
      {R"({"stars": 4.5, "text": "x"})", R"({"error": "stars must be 1-5"})",
       stored(nullptr, "", "", 1)},
      {R"({"stars": "5"})", R"({"error": "stars must be 1-5"})", stored(nullptr, "", "", 1)},
      {R"({"stars": false})", R"({"error": "stars must be 1-5"})", stored(nullptr, "", "", 1)},
      {R"({"stars": 6})", R"({"error": "stars must be 1-5"})", stored(nullptr, "", "", 1)},
      {R"({"dismiss": true, "stars": 5})", R"({"ok": true})", stored(nullptr, "dismissed", "", 1)},
      {R"({"stars": true})", R"({"error": "stars must be 1-5"})",
       stored(nullptr, "dismissed", "", 1)},
      {R"({"stars": 1})", R"({"ok": true})", stored(1, "rated", "", 0)},
      {R"({"dismiss": 1})", R"({"ok": true})", stored(1, "rated", "", 0)},
      {R"({"text": "  )" + long_text + R"(  "})", R"({"ok": true})",
       stored(1, "rated", long_text.substr(0, 2000), 0)},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(post("/api/jobs/1/rating", test.body).body, test.answer) << test.body;
    EXPECT_EQ(rating(), test.after) << test.body;
  }
  // A number without a row and a number that fits no 64-bit integer are answered differently.
  EXPECT_EQ(post("/api/jobs/2/rating", R"({"stars": 3})").body, R"({"error": "list not found"})");
  EXPECT_EQ(post("/api/jobs/99999999999999999999/rating", R"({"stars": 3})").body,
            R"({"error": "not found"})");
}

TEST_F(Served, AnErrorOfARouteIsAnsweredWithItsKind) {
  // No database can be made in a folder that is a file.
  std::filesystem::remove_all(folder / "home");
  // With a plain file in place of the home folder, opening the database fails inside the route.
  // The client still gets JSON, which names the kind of the exception before its message.
  files::replace(folder / "home", "");
  const http::Response response = get("/api/checks");
  EXPECT_EQ(response.status, 500);
  EXPECT_THAT(response.body, StartsWith(R"({"error": "OperationalError: )"));
}

}  // namespace
}  // namespace qm::api
