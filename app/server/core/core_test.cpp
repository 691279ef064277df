/*
 * Checks the core functions against literal expected values, with real files and a real SQLite
 * database where these matter. Tests that need an app build their own TestApp over a temporary
 * folder, so settings and database start fresh in each. The table-driven tests print the failing
 * input where they can, since one loop covers many cases. One test runs many threads at once, to
 * show that settings writers do not overwrite each other's members.
 */
#include <atomic>
#include <latch>
#include <thread>

#include <fmt/core.h>
#include <gmock/gmock.h>

#include "app/server/core/app.h"
#include "app/server/core/db.h"
#include "app/server/core/helpers.h"
#include "app/server/core/settings.h"
#include "app/server/core/trim_log.h"
#include "common/files.h"

namespace qm::core {
namespace {

using ::testing::ElementsAre;

// Members are built in the order they stand and destroyed in reverse, so the folder exists before
// the app takes its paths from it and outlives the app.
struct TestApp {
  files::TempDir folder;
  App app{folder / "bundle", folder.path(), 8790, AreaData{}};
};

TEST(Helpers, CountryCodes) {
  // A blank before the code is enough to miss it, and "uk" is only a label: the code is GB.
  const std::vector<std::pair<json::Value, std::string>> cases = {
      {"gb", "GB"}, {"Ca", "CA"},    {" au", "US"}, {"uk", "US"},
      {"UK", "US"}, {nullptr, "US"}, {true, "US"},  {5, "US"},
  };
  for (const auto& [value, code] : cases) EXPECT_EQ(cc_of(value), code) << value;
}

TEST(Helpers, TimestampsParseOnlyInTheirForm) {
  const auto start = parse_ts("2025-03-07 10:00:00");
  const auto end = parse_ts("2025-03-07 11:30:15");
  ASSERT_TRUE(start && end);
  // 1 h 30 min 15 s is 3600 + 1800 + 15 = 5415 seconds.
  EXPECT_EQ((*end - *start).count(), 5415);
  // Most of these miss the pattern. 30 February, hour 24 and second 60 do match it and are refused
  // by the range checks that follow.
  for (const char* bad :
       {"", "2025-03-07", "2025-03-07 14:05", "2025-03-07 14:05:09.5", " 2025-03-07 14:05:09",
        "2025-02-30 10:00:00", "2025-03-07T10:00:00", "2025-03-07 24:00:00", "2025-03-07 23:59:60",
        "yesterday", "\uff12\uff10\uff12\uff15-03-07 10:00:00"}) {  // full-width digits
    EXPECT_FALSE(parse_ts(bad)) << bad;
  }
  // What now() writes must be readable by parse_ts, since stored times are read back that way.
  EXPECT_TRUE(parse_ts(now()));
}

TEST(Helpers, FoldingDropsCaseAndAccents) {
  // Ł and Đ have no decomposition, so they are lower-cased but keep their stroke, while the ó and
  // ź beside them lose their accents. A text of combining marks alone folds to nothing.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Crème Brûlée", "creme brulee"},
      {"Ångström", "angstrom"},
      {"Łódź", "łodz"},
      {"Đakovo", "đakovo"},
      {"Straße", "strasse"},
      {"ﬁ", "fi"},
      {"\u0301\u0308", ""},
      {"ABC def", "abc def"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(fold(text), folded) << text;
  EXPECT_EQ(qnfold("Élan", "elan"), 0);
  EXPECT_EQ(qnfold("apple", "Banana"), -1);
  // By raw bytes Ä would come after z; folded to "arzte" it comes before "zone".
  EXPECT_EQ(qnfold("Ärzte", "zone"), -1);
}

TEST(Helpers, SearchHitsOneColumnWhole) {
  // The query must lie within one column: "cafe" and "city" both occur here, but in different
  // ones. An empty query hits any column with text, so only a row of empty columns misses it.
  const std::array<std::string_view, 5> row = {"Crème Brûlée Café", "", "City", "", ""};
  EXPECT_TRUE(search_hit("brulee", row));
  EXPECT_TRUE(search_hit("", row));
  EXPECT_FALSE(search_hit("cafe city", row));
  EXPECT_FALSE(search_hit("", std::array<std::string_view, 5>{}));
}

TEST(Helpers, NicheKeys) {
  // Unlike fold, the niche key keeps ß and accents. The no-break space counts as white space, and
  // İ lower-cases to an i with a combining dot above.
  EXPECT_EQ(nkey("  Roofing   Contractor "), "roofing contractor");
  EXPECT_EQ(nkey("HVAC\tcontractor"), "hvac contractor");
  EXPECT_EQ(nkey("Straße\u00a0Bau"), "straße bau");
  EXPECT_EQ(nkey("İzmir"), "i\u0307zmir");
  EXPECT_EQ(nkey(""), "");
}

TEST(Helpers, ClampConvertsOrFallsBack) {
  // Values that convert are held within 1..8, so false becomes 0 and then 1, and the number too
  // long for 64 bits saturates and ends at 8. "7.5" and "1e3" are not whole decimal numbers and
  // give the fallback 4.
  const std::vector<std::pair<json::Value, std::int64_t>> cases = {
      {99, 8},  {0, 1},     {-2, 1},      {false, 1},         {true, 1},
      {6.9, 6}, {" 7 ", 7}, {"+3", 3},    {"7.5", 4},         {"abc", 4},
      {"", 4},  {"1e3", 4}, {nullptr, 4}, {json::Array{}, 4}, {"99999999999999999999999", 8},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(clamp(value, 1, 8, 4), expected) << value;
  // A json::Value as fallback selects the other overload, which hands it back whatever its kind.
  EXPECT_EQ(clamp(json::Value("x"), 1, 8, json::Value("kept")), "kept");
}

TEST(Areas, IndexesEveryAreaTheLaterOfTwoWinning) {
  // Both countries have an area A1. The index has one entry for each area key, so Canada's, which
  // stands later in the text, replaces Alaska's.
  const AreaData data = parse_areas(R"({
    "US": {"AK": {"name": "Alaska", "codes": 2, "areas": [["A1", "Anchorage", "99501", 2, 5]]}},
    "CA": {"ON": {"name": "Ontario", "codes": 1, "areas": [["A1", "Ottawa", "K1A", 1, 3]]}}})");
  EXPECT_EQ(data.index.size(), 1);
  EXPECT_EQ(data.index.at("A1"), (AreaEntry{"CA", "ON", 1, "Ottawa", "K1A"}));
  EXPECT_TRUE(parse_areas("{}").index.empty());
}

TEST(Areas, RefusesOtherShapes) {
  // The first five are valid JSON of the wrong shape: an array for an object, a number for a
  // region, a region without areas, an area row that is too short. The last two are no valid JSON
  // text, one cut off and one with the byte 0xFF, which UTF-8 never contains. All must surface as
  // the same exception.
  for (const char* bad :
       {"[]", "{\"US\": []}", "{\"US\": {\"AK\": 1}}", "{\"US\": {\"AK\": {}}}",
        "{\"US\": {\"AK\": {\"areas\": [[\"A\", \"b\", \"c\"]]}}}", "{", "{\"US\": \"\xff\"}"}) {
    EXPECT_THROW(parse_areas(bad), BadAreaData) << bad;
  }
}

TEST(Load, PortAndEngine) {
  EXPECT_EQ(read_port(std::nullopt), 8790);
  EXPECT_EQ(read_port("9001"), 9001);
  // The third character is the letter o: leading digits alone do not make a port.
  EXPECT_THROW(read_port("90o1"), std::invalid_argument);

  const files::TempDir folder;
  const auto app = folder / "Contents" / "MacOS";
  std::filesystem::create_directories(folder / "Contents" / "bin");
  // With no engine in either place the answer is still a path, the one under the app folder.
  EXPECT_EQ(find_scraper(app, folder / "Contents"), app / "bin" / "quillmoor-engine");
  files::replace(folder / "Contents" / "bin" / "quillmoor-engine", "");
  EXPECT_EQ(find_scraper(app, folder / "Contents"),
            folder / "Contents" / "bin" / "quillmoor-engine");
  // A folder of that name counts as found.
  std::filesystem::create_directories(app / "bin" / "quillmoor-engine");
  // Both places now have an entry of that name, and the app folder's is preferred.
  EXPECT_EQ(find_scraper(app, folder / "Contents"), app / "bin" / "quillmoor-engine");
}

TEST(Settings, DefaultsUntilTheFirstSave) {
  TestApp test;
  EXPECT_EQ(load_settings(test.app), default_settings());
  EXPECT_FALSE(files::exists(test.app.settings_path));
  // Even an empty body changes something: the default name "" is saved as "there".
  EXPECT_EQ(json::Value(save_user_settings(test.app, {})),
            json::parse(R"({"name": "there", "concurrency": 4, "depth": 6})"));
  EXPECT_EQ(files::read(test.app.settings_path),
            R"({"name": "there", "concurrency": 4, "depth": 6})");
}

TEST(Settings, SavesBoundAndKeepWhatTheyDoNotSet) {
  TestApp test;
  // The stored depth of 50 lies above the limit of 20 but survives a save that does not mention
  // depth, because a fallback is not clamped. The same 50 sent in the body becomes 20.
  files::replace(test.app.settings_path, R"({"depth": 50, "mine": [1], "name": "Ann"})");
  const json::Object saved = save_user_settings(test.app, {{"concurrency", "3"}});
  EXPECT_EQ(json::write(saved, json::COMPACT),
            R"({"name":"Ann","concurrency":3,"depth":50,"mine":[1]})");
  EXPECT_EQ(save_user_settings(test.app, {{"depth", 50}, {"rating_since", "x"}})["depth"], 20);
  // Members of the body other than the three known ones are dropped.
  EXPECT_FALSE(load_settings(test.app).contains("rating_since"));

  const std::string letters(50, 'a');
  // The cut to 40 characters comes before the trim: five blanks and 50 letters become five blanks
  // and 35 letters, then 35 letters.
  const std::vector<std::pair<json::Value, std::string>> names = {
      {"   my name   ", "my name"},
      {json::Value(letters), letters.substr(0, 40)},
      {json::Value("     " + letters), letters.substr(0, 35)},
      {"     ", "there"},
      {"Zoë", "Zoë"}};
  for (const auto& [name, stored] : names) {
    EXPECT_EQ(save_user_settings(test.app, {{"name", name}})["name"], json::Value(stored)) << name;
  }
  // The file is plain ASCII, so ë is stored as an escape, though it loads as the character.
  EXPECT_EQ(files::read(test.app.settings_path),
            R"({"name": "Zo\u00eb", "concurrency": 3, "depth": 20, "mine": [1]})");
}

TEST(Settings, FilesThatAreNoObjectLoadAsTheDefaults) {
  TestApp test;
  // The second text would be a good object but for the byte order mark before it.
  for (const char* text : {"{", "\xEF\xBB\xBF{\"name\": \"x\"}", "[1]", "null", "\"text\""}) {
    files::replace(test.app.settings_path, text);
    EXPECT_EQ(load_settings(test.app), default_settings()) << text;
  }
}

TEST(Settings, WritersOnManyThreadsLoseNoMember) {
  TestApp test;
  constexpr int WRITERS = 8;
  // Counts the writers and the reader, so that all begin together and overlap as much as possible.
  std::latch start(WRITERS + 1);
  // Declared before the threads that use it, so that it still exists when they are joined.
  std::atomic<bool> done = false;
  std::jthread reader([&] {
    start.arrive_and_wait();
    while (!done) {
      // The file may be missing until the first write; from then on every read must find a whole
      // object.
      const auto text = files::try_read(test.app.settings_path);
      if (text) {
        ASSERT_TRUE(json::parse_object(*text)) << *text;
      }
    }
  });
  std::vector<std::jthread> writers;
  for (int writer = 0; writer < WRITERS; ++writer) {
    writers.emplace_back([&, writer] {
      start.arrive_and_wait();
      for (int round = 0; round < 20; ++round) {
        update_settings(test.app, [&](json::Object& settings) {
          settings["writer" + std::to_string(writer)] = round;
        });
      }
    });
  }
  // Destroying a jthread joins it, so all writes are over before the reader is told to stop and
  // the result is loaded.
  writers.clear();
  done = true;
  const json::Object settings = load_settings(test.app);
  for (int writer = 0; writer < WRITERS; ++writer) {
    // The last round is 19. A smaller number or a missing member would mean that one writer had
    // saved over another's change.
    EXPECT_EQ(json::member(settings, "writer" + std::to_string(writer)), 19);
  }
}

TEST(TrimLog, KeepsWholeLinesOfTheTail) {
  const files::TempDir folder;
  const auto log = folder / "app.log";
  std::string lines;  // 60 lines of 10 bytes
  for (int line = 0; line < 60; ++line) lines += fmt::format("{:09}\n", line);
  struct Case {
    std::string content;
    std::uint64_t limit, keep;
    std::string kept;
  };
  // In the second case the last 40 of 600 bytes are four whole lines, and the cut through the
  // first line feed leaves three, 30 bytes. In the third the last 8 of 12 bytes are "d", a line
  // feed and "efghij". In the fourth the tail begins with the line feed itself, so only that goes.
  const std::vector<Case> cases = {
      {std::string(100, 'x'), 100, 10, std::string(100, 'x')},  // not above the limit
      {lines, 100, 40, lines.substr(lines.size() - 30)},        // a whole first line goes too
      {"ab\ncd\nefghij", 10, 8, "efghij"},                      // from within a line
      {std::string(95, 'x') + "\n" + std::string(9, 'y'), 100, 10, std::string(9, 'y')},
      {std::string(200, 'z'), 100, 10, std::string(10, 'z')},  // no line feed
  };
  for (const Case& test : cases) {
    files::replace(log, test.content);
    trim_log(log, test.limit, test.keep);
    EXPECT_EQ(files::read(log), test.kept);
  }
  // Even with a limit of 0 a missing log is not created.
  trim_log(folder / "missing.log", 0, 0);
  EXPECT_FALSE(files::exists(folder / "missing.log"));
}

TEST(TrimLog, AnAppendingWriterGoesOnAtTheNewEnd) {
  const files::TempDir folder;
  const auto log = folder / "app.log";
  const Descriptor writer = files::open_for_append(log);
  // 51 + 61 = 112 bytes, above the limit of 100. The last 70 begin with eight a's and their line
  // feed, which go, so the 61 bytes of the second line stay.
  writer.write_all(std::string(50, 'a') + "\n" + std::string(60, 'b') + "\n");
  trim_log(log, 100, 70);
  // The descriptor was opened before the trim. It still refers to the same file, and append mode
  // places the write at the current end, byte 61, without a gap.
  writer.write_all("next\n");
  EXPECT_EQ(files::read(log), std::string(60, 'b') + "\nnext\n");
}

TEST(Database, ConnectionsCarryTheAppsFunctions) {
  TestApp test;
  sqlite::Connection connection = db(test.app);
  EXPECT_EQ(db(test.app).scalar("PRAGMA journal_mode").text(), "wal");

  // Null and blank websites count as social too, because is_social is the reverse of having a real
  // website.
  const std::vector<std::pair<sqlite::Value, int>> websites = {{nullptr, 1},
                                                               {"", 1},
                                                               {"   ", 1},
                                                               {"facebook.com/x", 1},
                                                               {"https://m.facebook.com", 1},
                                                               {"l.instagram.com/y", 1},
                                                               {"shop.yelp.com", 1},
                                                               {"  HTTPS://ACME.COM  ", 0},
                                                               {"acme-roofing.com", 0}};
  for (const auto& [website, social] : websites) {
    EXPECT_EQ(connection.scalar("SELECT is_social(?)", website).integer(), social)
        << website.text();
  }
  connection.execute("CREATE TABLE t (name TEXT)");
  for (const char* name : {"zoe", "Émile Plumbing", "Ärzte", "emile plumbing"}) {
    connection.execute("INSERT INTO t VALUES (?)", name);
  }
  std::vector<std::string> sorted;
  for (const sqlite::Row& row :
       connection.query("SELECT name FROM t ORDER BY name COLLATE QNFOLD")) {
    sorted.push_back(row[0].text());
  }
  // The two "emile plumbing" names compare equal, so their mutual order is open and only the ends
  // are checked.
  EXPECT_EQ(sorted.front(), "Ärzte");
  EXPECT_EQ(sorted.back(), "zoe");
  // A NULL column is simply no hit; the query itself is passed already folded.
  EXPECT_EQ(connection.scalar("SELECT search_hit('brul', 'Brûlée', NULL, '', '', '')").integer(),
            1);
  // One argument too few: the function is registered for exactly six.
  EXPECT_THROW(connection.scalar("SELECT search_hit('a', 'b', 'c', 'd', 'e')"),
               sqlite::DatabaseError);
}

}  // namespace
}  // namespace qm::core
