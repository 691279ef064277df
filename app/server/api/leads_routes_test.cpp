// The lead table, its downloads, folders and the dashboard routes, served over loopback.
#include <gmock/gmock.h>

#include "app/server/core/helpers.h"
#include "app/server/leads/test_server.h"
#include "common/files.h"
#include "common/url.h"

namespace qm::api {
namespace {

using leads::test::Columns;
using leads::test::TestServer;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Compact, with reals as the answers write them.
constexpr json::Style MARKED{.marked_reals = true};

// Checks the lead table, its exports, folders, statistics, speed, coverage and start data by
// calling the routes over loopback and comparing id lists, JSON text or file bytes. The LeadTable
// fixture provides six leads in two jobs, numbered in the order they are added, so expected
// results can be written as lists of ids. Tests that need other data build a server of their own.
// Where a route changes rows, the test reads them back through another route or straight from the
// database.
std::vector<std::int64_t> ids_of(const json::Value& page) {
  std::vector<std::int64_t> ids;
  for (const json::Value& row : page.at("rows").as_array()) ids.push_back(row.at("id").as_int64());
  return ids;
}

// Two lists, the second in folder 1, with leads that tell each filter and sort apart.
class LeadTable : public ::testing::Test {
 protected:
  // The folder goes in first because the second job refers to it as folder 1. Leads 1 to 4 belong
  // to job 1 and leads 5 and 6 to job 2; the expected ids below rest on this order, so a new lead
  // belongs at the end.
  LeadTable() {
    server.insert("folders", {{"name", "Heating"}, {"created_at", "2026-01-01 00:00:00"}});
    const std::int64_t plumber = server.add_job();
    const std::int64_t heating = server.add_job(
        {{"niche", "Plumber & Heating"}, {"niche_key", "plumber & heating"}, {"folder_id", 1}});
    // Lead 1 is the one with an email, a website of its own and a mobile line. Its rating 9.5
    // against lead 2's 10 tells a numeric sort from a text sort, which would put "10" first.
    server.add_lead(plumber, {{"company", "Café Roma"},
                              {"phone", "+15125550101"},
                              {"email", "a@caferoma.com"},
                              {"website", "https://caferoma.com"},
                              {"address", "1 Main St"},
                              {"city", "Austin"},
                              {"state", "TX"},
                              {"postal", "78701"},
                              {"category", "Plumber"},
                              {"rating", "9.5"},
                              {"reviews", "10"},
                              {"line_type", "mobile"},
                              {"carrier", "Verizon"}});
    // Has only a Facebook page, which the web filter and the statistics count as no website.
    server.add_lead(plumber, {{"company", "Emile Pipes"},
                              {"phone", "+15125550102"},
                              {"website", "https://facebook.com/emile"},
                              {"city", "Akron"},
                              {"state", "OH"},
                              {"category", "Plumber"},
                              {"rating", "10"},
                              {"reviews", "3"},
                              {"line_type", "landline"}});
    // Its name folds to the same text as lead 2's, and its phone and rating are empty texts rather
    // than missing values.
    server.add_lead(plumber, {{"company", "Émile Pipes"},
                              {"phone", ""},
                              {"city", "Austin"},
                              {"state", "TX"},
                              {"category", "Drain service"},
                              {"rating", ""},
                              {"line_type", "voip"},
                              {"carrier", "Bandwidth"}});
    // The name starts with an equals sign and the city holds a comma, so the export has to
    // neutralise one and quote the other.
    server.add_lead(plumber, {{"company", "=cmd|' /C calc'!A0"},
                              {"phone", "+18005550100"},
                              {"toll_free", 1},
                              {"city", "Dallas, North"},
                              {"state", "TX"},
                              {"category", "Plumber"},
                              {"line_type", "tollfree"}});
    // Leads 5 and 6 have no line type and so count as pending. This name folds to the same text as
    // lead 1's.
    server.add_lead(heating, {{"company", "CAFE ROMA"},
                              {"phone", "+15125550105"},
                              {"city", "Fresno"},
                              {"state", "CA"},
                              {"category", "Pipe supplier"},
                              {"rating", "4.0"}});
    // The same number as lead 1's in another notation, for the exports that normalise phones and
    // drop duplicates.
    server.add_lead(heating, {{"company", "Dup"},
                              {"phone", "512-555-0101"},
                              {"city", "Fresno"},
                              {"state", "CA"},
                              {"category", "Plumber"}});
  }

  TestServer server;
};

// Without a sort the newest lead comes first. Sorted by rating upwards, leads 6 and 4 without a
// rating lead, then lead 3 with an empty one, then 4.0, 9.5 and 10. Equal names stay newest first
// in both directions: 5 before 1 and 3 before 2 whether the sort goes up or down.
TEST_F(LeadTable, FiltersSearchesSortsAndPages) {
  // Values that aren't understood behave differently by key. "web=Yes" and an unknown sort are
  // ignored, while "line=Pending" and "job=abc" match nothing. "all" lifts the job filter but not
  // the folder filter. A search of three plus signs decodes to blanks and filters nothing. "other"
  // covers the toll-free lead 4 but neither the voip nor the landline lead. Filters given together
  // must each hold: category Plumber, state TX and job 1 leave leads 4 and 1.
  const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
      {"", {6, 5, 4, 3, 2, 1}},
      {"?q=Caf%C3%A9", {5, 1}},
      {"?q=cafe", {5, 1}},
      {"?q=+++", {6, 5, 4, 3, 2, 1}},
      {"?q=austin", {3, 1}},
      {"?state=TX", {4, 3, 1}},
      {"?sort=rating&dir=asc", {6, 4, 3, 5, 1, 2}},
      {"?sort=company&dir=asc", {4, 5, 1, 6, 3, 2}},
      {"?sort=company", {3, 2, 6, 5, 1, 4}},
      {"?sort=nonsense&dir=asc", {1, 2, 3, 4, 5, 6}},
      {"?web=yes", {1}},
      {"?web=no", {6, 5, 4, 3, 2}},
      {"?web=Yes", {6, 5, 4, 3, 2, 1}},
      {"?line=mobile,other", {4, 1}},
      {"?line=pending", {6, 5}},
      {"?line=Pending", {}},
      {"?line=ALL", {6, 5, 4, 3, 2, 1}},
      {"?job=all", {6, 5, 4, 3, 2, 1}},
      {"?job=abc", {}},
      {"?job=2", {6, 5}},
      {"?folder=1", {6, 5}},
      {"?folder=all", {}},
      {"?toll=hide", {6, 5, 3, 2, 1}},
      {"?email=yes", {1}},
      {"?cat=Plumber", {6, 4, 2, 1}},
      {"?cat=Plumber&state=TX&job=1", {4, 1}},
  };
  for (const auto& [query, ids] : cases) {
    const json::Value page = server.get_json("/api/leads" + query);
    EXPECT_EQ(ids_of(page), ids) << query;
    // The total counts matches rather than rows on the page; the two agree here because six leads
    // fit the default page of 50.
    EXPECT_EQ(page.at("total").as_int64(), static_cast<std::int64_t>(ids.size())) << query;
  }
}

TEST_F(LeadTable, ClampsPagingAndNarrowsTheFacetsByListOnly) {
  // Page size is held between 10 and 200, so 5 becomes 10 and 1000 becomes 200, and text that is
  // no number gives 50. Page 0 and page 2.5 both give page 1, while blanks around a number are
  // accepted.
  const std::vector<std::tuple<std::string, std::int64_t, std::int64_t>> paging = {
      {"?per=5", 1, 10},  {"?per=1000", 1, 200},           {"?per=ten", 1, 50},
      {"?page=0", 1, 50}, {"?page=%201%20&per=12", 1, 12}, {"?page=2.5", 1, 50}};
  for (const auto& [query, page, per] : paging) {
    const json::Value answer = server.get_json("/api/leads" + query);
    EXPECT_EQ(answer.at("page").as_int64(), page) << query;
    EXPECT_EQ(answer.at("per").as_int64(), per) << query;
  }
  // A page past the end isn't pulled back to the last one: its rows are empty, but the total still
  // says 6.
  const json::Value beyond = server.get_json("/api/leads?page=2&per=10");
  EXPECT_EQ(beyond.at("total").as_int64(), 6);
  EXPECT_TRUE(beyond.at("rows").as_array().empty());

  // No lead matches this state and search together, yet the facets still list everything in job 1:
  // both states, and Plumber with 3 leads ahead of Drain service with 1. Only the choice of list
  // narrows them.
  const json::Value page = server.get_json("/api/leads?job=1&state=OH&q=zzz&per=10");
  EXPECT_EQ(json::write(page.at("states"), MARKED), R"(["OH","TX"])");
  EXPECT_EQ(json::write(page.at("categories"), MARKED), R"([["Plumber",3],["Drain service",1]])");
  EXPECT_EQ(json::write(server.get_json("/api/leads?job=abc").at("states"), MARKED), "[]");
  const json::Value page_of_all = server.get_json("/api/leads?per=10");
  // Fixes the names and order of a row's members. Row 5 is lead 1, the last in newest-first order;
  // columns it has no value for must appear as well.
  std::vector<std::string> keys;
  for (const auto& member : page_of_all.at("rows").at(5).as_object())
    keys.emplace_back(member.key());
  EXPECT_THAT(
      keys, ElementsAre("id", "job_id", "company", "phone", "email", "website", "address", "city",
                        "state", "postal", "category", "rating", "reviews", "place_id", "toll_free",
                        "created_at", "area_id", "region", "line_type", "carrier", "validated_at"));
}

// Names and cities that fold alike or unlike, with a missing and an empty one: the pages sorted by
// company and by city come in the order of the folding collation over the texts themselves,
// ties newest first, in both directions.
TEST(LeadTableSort, FollowsTheFoldedOrderOfTheTexts) {
  TestServer server;
  const std::int64_t job = server.add_job();
  // Ids follow the order of this list, so entries that fold alike, such as the three spellings of
  // "emile plumbing", must come out with the later one first.
  const std::vector<std::pair<sqlite::Value, sqlite::Value>> leads = {
      {sqlite::Value(), "Montréal"},  // lowest id: it must still come before the empty texts
      {"", ""},
      {"\u0301\u0301", "MONTREAL"},  // accents alone fold to nothing
      {"Émile Plumbing", sqlite::Value()},
      {"emile plumbing", "Québec"},
      {"EMILE PLUMBING", "Quebec"},
      {"Ärzte", "Lévis"},
      {"Zoe", "levis"},
      {"zoë", "Zürich"},
      {"Łódź Pipes", "Zurich"},
      {"lodz pipes", "Århus"},
      {"Straße Bau", "Aarhus"},
      {"strasse bau", "Saint-Jérôme"},
      {"Ørsted", "saint-jerome"},
      {"Orsted", "Île-Perrot"},
      {"Café Côté", "Ile-Perrot"},
      {"cafe cote", "İzmir"},
      {"Café", "izmir"},
      {"ﬁne pipes", "Montréal"},
      {"Fine Pipes", "Ærøskøbing"},
  };
  for (const auto& [company, city] : leads) {
    server.add_lead(job, {{"company", company}, {"city", city}});
  }
  sqlite::Connection connection = server.db();
  // Gives the reference order straight from the database; the order text is pasted into the SQL
  // and comes from the constants in this test.
  const auto ids = [&](const std::string& order) {
    std::vector<std::int64_t> found;
    for (const sqlite::Row& row : connection.query("SELECT id FROM leads ORDER BY " + order)) {
      found.push_back(row[0].integer());
    }
    return found;
  };
  for (const std::string column : {"company", "city"}) {
    for (const std::string direction : {"asc", "desc"}) {
      // The largest page size puts the 20 leads on one page, so the whole order is compared.
      const std::string query = "?per=200&sort=" + column + "&dir=" + direction;
      // Only the text column follows the direction; ids run downwards both ways, which keeps ties
      // newest first.
      const std::vector<std::int64_t> folded =
          ids(column + " COLLATE QNFOLD " + direction + ", id DESC");
      // Guards the test itself: if plain byte order gave the same ids, a route that ignored
      // folding would pass unnoticed.
      ASSERT_NE(folded, ids(column + " " + direction + ", id DESC")) << query;
      EXPECT_EQ(ids_of(server.get_json("/api/leads" + query)), folded) << query;
    }
  }
}

// Files list leads oldest first, unlike the table. Line Type and Carrier columns appear for job 1,
// whose leads carry line types, and not for job 2, whose leads have none. A company starting with
// an equals sign gets an apostrophe in front, and a city with a comma is quoted.
TEST_F(LeadTable, ExportsExactlyTheFilteredLeadsByteForByte) {
  // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding. The CSV files
  // start with it; the phone lists don't.
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    std::string query;
    std::string name;  // pattern, STAMP for the time
    std::string content_type;
    std::string body;
  };
  // The ghl_ready format normalises phones, so "512-555-0101" becomes "+15125550101", and leaves
  // out lead 3, which has no phone. The phones format lists three numbers for six leads: lead 6
  // repeats lead 1's number, lead 3 has none and the toll-free one is left out. With no match a
  // CSV keeps its header, and a phone list is a single line break. The format name is
  // case-sensitive: "GHL_READY" gives the ordinary CSV.
  const std::vector<Case> cases = {
      {"?job=1", "plumber-leads-STAMP.csv", "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
             "Reviews,Line Type,Carrier\r\n"
             "Café Roma,+15125550101,a@caferoma.com,https://caferoma.com,1 Main St,Austin,TX,78701,"
             "Plumber,9.5,10,Mobile,Verizon\r\n"
             "Emile Pipes,+15125550102,,https://facebook.com/emile,,Akron,OH,,Plumber,10,3,"
             "Landline,\r\n"
             "Émile Pipes,,,,,Austin,TX,,Drain service,,,,Bandwidth\r\n"
             "'=cmd|' /C calc'!A0,+18005550100,,,,\"Dallas, North\",TX,,Plumber,,,Toll-free,\r\n"},
      {"?job=2", "plumber-heating-leads-STAMP.csv", "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
             "Reviews\r\n"
             "CAFE ROMA,+15125550105,,,,Fresno,CA,,Pipe supplier,4.0,\r\n"
             "Dup,512-555-0101,,,,Fresno,CA,,Plumber,,\r\n"},
      {"?job=1&line=mobile,landline&format=ghl_ready", "plumber-mobile-landline-ghl-STAMP.csv",
       "text/csv; charset=utf-8",
       bom +
           "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Tags,Line Type\r\n"
           "Café Roma,+15125550101,a@caferoma.com,https://caferoma.com,1 Main St,Austin,TX,78701,"
           "mobile-verified,Mobile\r\n"
           "Emile Pipes,+15125550102,,https://facebook.com/emile,,Akron,OH,,landline,Landline\r\n"},
      {"?line=mobile,other&format=ghl_ready", "sms-mobiles-ghl-STAMP.csv",
       "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Tags\r\n"
             "Café Roma,+15125550101,a@caferoma.com,https://caferoma.com,1 Main St,Austin,TX,78701,"
             "mobile-verified\r\n"
             "'=cmd|' /C calc'!A0,+18005550100,,,,\"Dallas, North\",TX,,tollfree\r\n"},
      {"?line=pending&format=ghl_ready", "leads-ghl-STAMP.csv", "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Tags,Line Type\r\n"
             "CAFE ROMA,+15125550105,,,,Fresno,CA,,unchecked,Not checked\r\n"
             "Dup,+15125550101,,,,Fresno,CA,,unchecked,Not checked\r\n"},
      {"?format=phones&job=all", "phones-STAMP.txt", "text/plain; charset=utf-8",
       "+15125550101\n+15125550102\n+15125550105\n"},
      {"?format=phones&line=mobile", "sms-mobiles-phones-STAMP.txt", "text/plain; charset=utf-8",
       "+15125550101\n"},
      {"?state=ZZ", "leads-STAMP.csv", "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
             "Reviews\r\n"},
      {"?state=ZZ&format=GHL_READY&job=99", "leads-STAMP.csv", "text/csv; charset=utf-8",
       bom + "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
             "Reviews\r\n"},
      {"?state=ZZ&format=phones", "phones-STAMP.txt", "text/plain; charset=utf-8", "\n"},
  };
  for (const Case& test : cases) {
    const http::Response response = server.get("/api/export" + test.query);
    EXPECT_EQ(response.status, 200) << test.query;
    EXPECT_EQ(response.body, test.body) << test.query;
    EXPECT_EQ(http::find_header(response.headers, "Content-Type"), test.content_type);
    // Turns the readable name into a pattern: the dot is escaped to match only itself, and STAMP
    // stands for eight digits, a hyphen and four digits.
    const std::string name =
        text::replace_all(text::replace_all(test.name, ".", "\\."), "STAMP", "[0-9]{8}-[0-9]{4}");
    // A missing header becomes an empty text, which fails the match with the query shown instead
    // of reading an empty optional.
    EXPECT_THAT(
        std::string(http::find_header(response.headers, "Content-Disposition").value_or("")),
        MatchesRegex("attachment; filename=\"" + name + "\""))
        << test.query;
  }
}

TEST(LeadExport, NamesTheFileAfterTheNichesLetters) {
  TestServer server;
  // Runs of characters other than ASCII letters and digits become one hyphen, and hyphens at the
  // ends are dropped. "Café Owners" loses its é together with the space and gives "caf-owners-";
  // "&&!" leaves nothing, so the name starts at "leads-".
  for (const auto& [niche, label] : std::vector<std::pair<std::string, std::string>>{
           {"Café Owners", "caf-owners-"}, {"&&!", ""}, {"  Roof  2 ", "roof-2-"}}) {
    const std::int64_t job = server.add_job({{"niche", niche}});
    const http::Response response = server.get("/api/export?job=" + std::to_string(job));
    // The pattern has to match the whole header, so a stray or doubled hyphen around the niche
    // would fail.
    EXPECT_THAT(std::string(*http::find_header(response.headers, "Content-Disposition")),
                MatchesRegex("attachment; filename=\"" + label + "leads-[0-9-]+\\.csv\""))
        << niche;
  }
}

TEST(LeadExport, NoPhoneOfTheListRunsAsAFormula) {
  TestServer server;
  const std::int64_t job = server.add_job();
  // A phone that isn't a number is still listed as it stands, with an apostrophe in front so that
  // a spreadsheet reads it as text.
  server.add_lead(job, {{"phone", "=HYPERLINK(\"http://x\")"}});
  // A line break inside a stored phone starts a line of its own.
  server.add_lead(job, {{"phone", "x\n=1+1\r@A1"}});
  // The second phone spans three lines: x needs no apostrophe, while "=1+1" after the line feed
  // and "@A1" after the carriage return each get one. The carriage return itself is kept.
  EXPECT_EQ(server.get("/api/export?format=phones").body,
            "'=HYPERLINK(\"http://x\")\nx\n'=1+1\r'@A1\n");
}

// Hostile values in every filter: each is bound, so none errs, and none reaches the SQL.
TEST_F(LeadTable, NoQueryValueFailsOrChangesTheSql) {
  // Mixes SQL fragments, LIKE wildcards, a null byte, bytes that aren't valid UTF-8, a very long
  // text, and numbers that overflow, are negative or are written in unusual forms.
  const std::vector<std::string> values = {"' OR 1=1 --",
                                           "1; DROP TABLE leads",
                                           "\" OR \"\"=\"",
                                           "%",
                                           "_",
                                           "\\",
                                           std::string(1, '\0'),
                                           "\xFF\xFE",
                                           std::string(20000, 'a'),
                                           "1e999",
                                           "-1",
                                           "99999999999999999999",
                                           "(",
                                           "?",
                                           ")--",
                                           "mobile') OR 1=1 --",
                                           "mobile,other'",
                                           "\u202Eevil",
                                           "NaN",
                                           "0x10",
                                           "*",
                                           "1 OR 1"};
  const std::vector<std::string> keys = {"folder",      "job",   "state",   "web",    "email",
                                         "toll",        "cat",   "line",    "q",      "per",
                                         "page",        "sort",  "dir",     "format", "days",
                                         "concurrency", "depth", "country", "niche"};
  // Each of the 19 keys is tried with each of the 22 values on six routes, 2508 requests,
  // including keys that a route doesn't use. That makes an added value or route costly in run
  // time.
  for (const std::string& key : keys) {
    for (const std::string& value : values) {
      // Escaping lets the exact bytes reach the route, including the null byte and characters such
      // as "%" that mean something in a URL.
      const std::string query = "?" + key + "=" + url::escape_form(value);
      for (const std::string path : {"/api/leads", "/api/export", "/api/stats", "/api/speed",
                                     "/api/coverage", "/api/niche-labels"}) {
        const http::Response response = server.get(path + query);
        ASSERT_EQ(response.status, 200) << path << query << response.body;
      }
      const json::Value page = server.get_json("/api/leads" + query);
      // These five keys compare against stored data, and none of the values occurs there, so the
      // result must be empty. A search for "%" that acted as a wildcard would give 6, and a job of
      // "1 OR 1" read as 1 would give 4. Other keys may ignore or clamp a value, so their totals
      // aren't checked.
      if (key == "state" || key == "cat" || key == "job" || key == "folder" || key == "q") {
        EXPECT_EQ(page.at("total").as_int64(), 0) << query;
      }
    }
  }
  // The six leads are still there after the whole run, so no request removed any.
  EXPECT_EQ(server.get_json("/api/leads").at("total").as_int64(), 6);
}

TEST(Folders, FileListsAndSuggestGroups) {
  TestServer server;
  // Creates jobs 1 to 4. The first three share the key "plumber" despite the capital letter, and
  // the roofer stands alone.
  for (const std::string_view niche : {"Plumber", "plumber", "plumber", "roofer"}) {
    server.add_job({{"niche", niche}, {"niche_key", core::nkey(niche)}});
  }
  server.add_lead(1);
  // Lists outside a folder are grouped by niche key. The single roofer list makes no group, so
  // only the three plumber lists are suggested.
  const json::Value none = server.get_json("/api/folders");
  EXPECT_EQ(json::write(none.at("suggestions"), MARKED),
            R"([{"niche_key":"plumber","niche":"plumber","job_ids":[1,2,3]}])");

  EXPECT_EQ(server.post_json("/api/folders", R"({"name": "   "})").at("error"),
            "Give the folder a name.");
  // Blanks in the name are trimmed and collapsed. Of the job ids, the text "1" and the number 2
  // are taken; "x", -4 and the 16-digit id are skipped without an error, so the folder holds 2
  // lists and the one lead of job 1.
  const json::Value made =
      server.post_json("/api/folders", R"({"name": "  Big   plumbers ", "niche_key": " PLUMBER",
                         "job_ids": ["1", 2, "x", -4, "1234567890123456"]})");
  EXPECT_EQ(made.at("id").as_int64(), 1);
  const json::Value list = server.get_json("/api/folders");
  EXPECT_EQ(list.at("folders").at(0).at("name"), "Big plumbers");
  EXPECT_EQ(list.at("folders").at(0).at("niche_key"), "plumber");
  EXPECT_EQ(list.at("folders").at(0).at("lists").as_int64(), 2);
  EXPECT_EQ(list.at("folders").at(0).at("leads").as_int64(), 1);
  // Job 3 is now the only plumber list outside a folder, and one list is no longer a group to
  // suggest.
  EXPECT_TRUE(list.at("suggestions").as_array().empty());

  // An empty new name is answered with ok rather than with the error that creating a folder gives.
  EXPECT_EQ(server.post_json("/api/folders/1/rename", R"({"name": ""})").at("ok"), true);
  // A name of 70 letters is accepted and cut to 60.
  server.post("/api/folders/1/rename", R"({"name": ")" + std::string(70, 'n') + R"("})");
  EXPECT_EQ(json::to_text(server.get_json("/api/folders").at("folders").at(0).at("name")),
            std::string(60, 'n'));

  // Three outcomes for folder_id. Text digits work like a number. "abc", 1.5 and a list with an
  // element aren't valid ids, while 99 and "0" are well-formed but have no folder. Null, an empty
  // list and an empty object take the job out of its folder.
  const std::vector<std::pair<std::string, std::string>> moves = {
      {R"({"folder_id": "1"})", R"({"ok": true})"},
      {R"({"folder_id": "abc"})", R"({"error": "That folder is not valid."})"},
      {R"({"folder_id": 1.5})", R"({"error": "That folder is not valid."})"},
      {R"({"folder_id": 99})",
       R"({"error": "That folder doesn't exist any more. Reload the page."})"},
      {R"({"folder_id": "0"})",
       R"({"error": "That folder doesn't exist any more. Reload the page."})"},
      {R"({"folder_id": [1]})", R"({"error": "That folder is not valid."})"},
      {R"({"folder_id": []})", R"({"ok": true})"},
      {R"({"folder_id": {}})", R"({"ok": true})"},
      {R"({"folder_id": null})", R"({"ok": true})"},
  };
  for (const auto& [body, answer] : moves) {
    EXPECT_EQ(server.post("/api/jobs/4/move", body).body, answer) << body;
  }
  // No job can have this id, and the move still answers ok, as it changes no row.
  EXPECT_EQ(server.post("/api/jobs/99999999999999999999/move", R"({"folder_id": 1})").body,
            R"({"ok": true})");
  // The last moves left job 4 without a folder, so it is filed again to give the delete a further
  // list to release.
  server.post("/api/jobs/4/move", R"({"folder_id": 1})");
  server.post("/api/folders/1/delete", "");
  EXPECT_TRUE(server.get_json("/api/folders").at("folders").as_array().empty());
  // Deleting a folder only clears folder_id on its jobs; the lead counted below shows that the
  // contents stay.
  EXPECT_TRUE(
      server.db().scalar("SELECT COUNT(*) FROM jobs WHERE folder_id IS NOT NULL").integer() == 0);
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM leads").integer(), 1);
}

// As for any id without its row; only a route that has no such answer knows no such path.
TEST(IdsBeyond64Bits, AreAnsweredAsIdsWithoutARow) {
  TestServer server;
  server.add_job();
  // Twenty digits, more than the largest signed 64-bit number, 9223372036854775807, which has 19.
  const std::string id = "99999999999999999999";
  // The answer depends on the route: job actions say the list is gone, folder actions report ok as
  // they do when no row matches, and rating has no answer of its own for a missing list and falls
  // back to "not found".
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"/api/jobs/" + id + "/cancel", 404, R"({"error": "That list no longer exists."})"},
      {"/api/jobs/" + id + "/resume", 404, R"({"error": "That list no longer exists."})"},
      {"/api/jobs/" + id + "/delete", 404, R"({"error": "That list no longer exists."})"},
      {"/api/folders/" + id + "/rename", 200, R"({"ok": true})"},
      {"/api/folders/" + id + "/delete", 200, R"({"ok": true})"},
      {"/api/jobs/" + id + "/rating", 404, R"({"error": "not found"})"},
  };
  for (const auto& [path, status, body] : cases) {
    // One body serves all the routes, with a name for rename and stars for rating, so a refusal
    // comes from the id and not from an absent field.
    const http::Response response = server.post(path, R"({"name": "x", "stars": 3})");
    EXPECT_EQ(response.status, status) << path;
    EXPECT_EQ(response.body, body) << path;
  }
  // The real job must survive, which shows that the oversized id wasn't cut down to one that
  // exists.
  EXPECT_EQ(server.db().scalar("SELECT COUNT(*) FROM jobs").integer(), 1);
}

TEST_F(LeadTable, CountsLeadsAndLeadsOfRecentDays) {
  // Adds a seventh lead dated now, with a line type outside the usual ones. It still counts as
  // validated, because that figure asks only whether a line type is present.
  server.add_lead(1, {{"company", "Today"}, {"created_at", core::now()}, {"line_type", "pager"}});
  // Of the 7 leads, the 5 with a line type are validated and leads 5 and 6 aren't. Lead 1 alone is
  // ready for SMS and has a website, so 6 have none. The series holds a single day, that of the
  // new lead.
  const json::Value stats = server.get_json("/api/stats");
  EXPECT_EQ(json::write(stats, MARKED),
            R"({"leads":7,"sms_ready":1,"validated":5,"not_validated":2,"no_website":6,)"
            R"("with_email":1,"searches":2,"areas":0,"niches":2,"days":30,"series":[{"d":")" +
                core::now().substr(0, 10) + R"(","n":1}]})");
  // Days are held between 1 and 365: 0 becomes 1 and 1000 becomes 365. Text gives the default of
  // 30, and of two values the first one counts.
  for (const auto& [query, days] : std::vector<std::pair<std::string, std::int64_t>>{
           {"?days=0", 1}, {"?days=1000", 365}, {"?days=abc", 30}, {"?days=7&days=9", 7}}) {
    EXPECT_EQ(server.get_json("/api/stats" + query).at("days").as_int64(), days) << query;
  }
  // Without any data each count must be 0 rather than null, and the series an empty list.
  const TestServer empty;
  EXPECT_EQ(json::write(const_cast<TestServer&>(empty).get_json("/api/stats"), MARKED),
            R"({"leads":0,"sms_ready":0,"validated":0,"not_validated":0,"no_website":0,)"
            R"("with_email":0,"searches":0,"areas":0,"niches":0,"days":30,"series":[]})");
}

TEST(Speed, AnswersTheModelAndItsDefaultsWhereHistoryWouldDivideByZero) {
  // 0.8 seconds a lead, a hair below in floating point, so the amounts cut to the second below.
  const std::string defaults =
      R"({"concurrency": 4, "depth": 6, "rows_per_area": 50.0, "leads_per_hour": 4500, )"
      R"("amounts": {"500": 399, "1000": 799, "5000": 3999, "10000": 7999}, "email_1000": 37103, )"
      R"("vs_recommended": 1.0, "recommended": {"concurrency": 4, "depth": 6}, )"
      R"("basis": "default", "history_leads": 0})";
  {
    TestServer server;
    // The figures fit together: 3600 seconds at 0.8 seconds a lead make 4500 leads an hour. 500
    // leads would take 400 seconds, but the product falls just short and is cut to 399.
    EXPECT_EQ(server.get("/api/speed").body, defaults);
    // Concurrency is held between 1 and 8 and depth between 1 and 20. Text and the fraction 1.5
    // fall back to the defaults 4 and 6. Rows per area grow with depth, from 15 at depth 1 over 50
    // at depth 6 to 120 at depth 20.
    for (const auto& [query, concurrency, depth, rows] :
         std::vector<std::tuple<std::string, int, int, double>>{
             {"?concurrency=0&depth=0", 1, 1, 15.0},
             {"?concurrency=9&depth=25", 8, 20, 120.0},
             {"?concurrency=x&depth=1.5", 4, 6, 50.0}}) {
      const json::Value speed = server.get_json("/api/speed" + query);
      EXPECT_EQ(speed.at("concurrency").as_int64(), concurrency) << query;
      EXPECT_EQ(speed.at("depth").as_int64(), depth) << query;
      EXPECT_EQ(speed.at("rows_per_area").as_double(), rows) << query;
    }
  }
  // Areas searched without a row; rows without a stored lead.
  for (const Columns& job : {Columns{{"queries_done", 25}, {"raw_rows", 0}},
                             Columns{{"queries_done", 0}, {"raw_rows", 300}}}) {
    TestServer server;
    // Each of the two histories has one of its figures at zero, so no usable rate comes out of it.
    server.add_job(job);
    // The whole text must equal the defaults, including "basis": "default", so a half-usable
    // history may not leak into a single figure.
    EXPECT_EQ(server.get("/api/speed").body, defaults);
  }
}

TEST_F(LeadTable, CoversRegionsByNicheOrAll) {
  // Two areas of Texas are covered for plumbers, with 30 and 20 codes, and the first of them for
  // roofers as well. That overlap shows whether an area is counted twice when no niche is given.
  server.insert("coverage", {{"niche_key", "plumber"},
                             {"country", "US"},
                             {"region", "TX"},
                             {"area_id", "u1"},
                             {"ncodes", 30}});
  server.insert("coverage", {{"niche_key", "plumber"},
                             {"country", "US"},
                             {"region", "TX"},
                             {"area_id", "u2"},
                             {"ncodes", 20}});
  server.insert("coverage", {{"niche_key", "roofer"},
                             {"country", "US"},
                             {"region", "TX"},
                             {"area_id", "u1"},
                             {"ncodes", 30}});
  // The niche is trimmed and lowercased first. Texas has 30 + 20 = 50 of 200 codes done, which is
  // 25.0 percent, and leads 1, 3 and 4. Ohio has no codes, so its percentage is a plain 0 instead
  // of a division by zero, and it counts as touched through lead 2 alone.
  EXPECT_EQ(json::write(server.get_json("/api/coverage?niche=%20PLUMBER%20"), MARKED),
            R"({"country":"US","niche":"plumber","regions":{)"
            R"("TX":{"name":"Texas","codes":200,"done":50,"pct":25.0,"leads":3},)"
            R"("OH":{"name":"Ohio","codes":0,"done":0,"pct":0,"leads":1}},"touched":2,"total":2})");
  // Over all niches the shared area counts once: 50 codes, not 80.
  EXPECT_EQ(server.get_json("/api/coverage").at("regions").at("TX").at("done").as_int64(), 50);
  // Lead counts follow the niche too: roofers have an area covered in Texas but no lead there.
  EXPECT_EQ(server.get_json("/api/coverage?niche=roofer").at("regions").at("TX").at("leads"), 0);
  // The country code is accepted in lower case. Ontario has codes but none done, so its percentage
  // is the real number 0.0, unlike Ohio's plain 0.
  EXPECT_EQ(
      json::write(server.get_json("/api/coverage?country=ca"), MARKED),
      R"({"country":"CA","niche":"","regions":{)"
      R"("ON":{"name":"Ontario","codes":10,"done":0,"pct":0.0,"leads":0}},"touched":0,"total":1})");
  // An unknown country falls back to US instead of giving an error.
  EXPECT_EQ(server.get_json("/api/coverage?country=FR").at("country"), "US");
}

TEST_F(LeadTable, MetaGivesTheStartData) {
  // The route reports no_browser by this file's presence; an empty file is enough, and it has to
  // exist before the request.
  files::replace(server.app.no_browser, "");
  const json::Value meta = server.get_json("/api/meta");
  std::vector<std::string> keys;
  for (const auto& member : meta.as_object()) keys.emplace_back(member.key());
  // Fixes the order of the members as well as their names.
  EXPECT_THAT(keys,
              ElementsAre("countries", "settings", "presets", "scraper_ok", "running", "niches",
                          "total_leads", "first_scrape", "no_browser", "numberdb", "timing"));
  // The total is matched as any number, so the test doesn't depend on how many area codes the data
  // lists. With no sync running the remaining time is null.
  EXPECT_THAT(json::write(meta.at("numberdb"), MARKED),
              MatchesRegex(R"(\{"ready":false,"partial":false,"syncing":false,"npas":0,)"
                           R"("npas_total":[0-9]+,"eta_s":null\})"));
  EXPECT_THAT(json::write(meta.at("countries").at("US"), MARKED),
              StartsWith(R"({"label":"US","name":"USA","unit":"postal areas","regions":[)"
                         R"({"code":"OH","name":"Ohio","codes":0,"areas":1},{"code":"TX",)"));
  EXPECT_EQ(meta.at("countries").at("CA").at("groups").at("Central").at(0), "ON");
  EXPECT_EQ(meta.at("presets").at("GB").at(3), "HVAC contractor");
  EXPECT_EQ(meta.at("running"), nullptr);
  // The niche with the latest job comes first: job 2's before job 1's. Each entry keeps the
  // spelling of the niche beside its key.
  EXPECT_EQ(json::write(meta.at("niches"), MARKED),
            R"([{"niche_key":"plumber & heating","niche":"Plumber & Heating","country":"US",)"
            R"("last":2},{"niche_key":"plumber","niche":"plumber","country":"US","last":1}])");
  EXPECT_EQ(meta.at("total_leads").as_int64(), 6);
  EXPECT_EQ(meta.at("first_scrape"), false);  // the leads made the marker
  // The test never creates this file itself, so its presence shows that the server did.
  EXPECT_TRUE(files::exists(server.app.engine_ready));
  EXPECT_EQ(meta.at("no_browser"), true);
  EXPECT_EQ(json::write(meta.at("timing"), MARKED),
            R"({"sec_per_row_c1":2.0,"email_factor":15.0})");
}

}  // namespace
}  // namespace qm::api
