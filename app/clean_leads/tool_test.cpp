// The staged clean_leads program on small files.
#include <gtest/gtest.h>

#include "common/files.h"
#include "common/process.h"
#include "common/testing/paths.h"

namespace qm::clean_leads {
namespace {

// Runs the program as a separate process inside a temporary directory. GoogleTest builds a new
// fixture for each test, so no files carry over from one to the next.
class CleanLeadsTool : public testing::Test {
 protected:
  process::Outcome run(std::vector<std::string> arguments) {
    // The program's own path has to come first, as argv[0]; the tests pass only what follows it.
    arguments.insert(arguments.begin(), (test::bundle_dir() / "bin/clean_leads").string());
    return process::run({.argv = std::move(arguments), .directory = folder_.path()}, 60s);
  }

  void write(const std::string& name, std::string_view content) {
    files::replace(folder_ / name, content);
  }

  files::TempDir folder_;
};

TEST_F(CleanLeadsTool, CleansSeveralFilesIntoTheCrmFileAndThePhoneList) {
  // Covers a byte-order mark, CRLF line ends, a blank line, a quoted title with doubled quotes and
  // a line break, and a record of only two cells.
  write("raw.csv",
        "\xEF\xBB\xBFinput_id,title,category,phone,website,emails,address,review_rating,"
        "review_count,place_id,status\r\n"
        "1,Joe's Plumbing,Plumber,(217) 555-0100,https://joes.com/?utm_source=x,"
        "a@joes.com,\"12 Main St, Springfield, IL 62701\",4.5,\"1,234\",p1,\r\n"
        "1,Free Call Plumbing,Plumber,1-800-555-0199,,,,,,p2,\r\n"
        "\r\n"
        "1,Old Plumbing,Plumber,(217) 555-0111,,,,,,p3,Permanently closed\r\n"
        "1,\"Plumbing \"\"Pros\"\"\nand Sons\",Plumber,(217) 555-0122,,,,,,p4,\r\n"
        "1,Ragged\r\n");
  // The columns have other names and another order here. "+1 217 555 0100" is the same number as
  // "(217) 555-0100" in raw.csv, so this row is the one duplicate.
  write("other.csv",
        "phone,name,categories\n"
        "+1 217 555 0100,Joe Again,Plumber\n"
        "217-555-0133,Heating Co,HVAC\n");
  // An input without even a header is accepted and adds no rows.
  write("empty.csv", "");

  const process::Outcome outcome =
      run({"raw.csv", "other.csv", "empty.csv", "--outdir", "out", "--exclude", "hvac"});
  ASSERT_TRUE(outcome.status.ok()) << outcome.errors;
  // Closed, excluded and repeated rows take one each and three are kept, which makes 6 of the 7
  // read: a row can be dropped without a line of its own here.
  EXPECT_EQ(outcome.output,
            "Načteno řádků:         7\n"
            "  zavřené:             -1\n"
            "  nesedí --include:    -0\n"
            "  --exclude:           -1\n"
            "  mají web (--no-web): -0\n"
            "  bez/špatný telefon:  -0\n"
            "  duplicity:           -1\n"
            "Unikátních kontaktů:   3\n"
            "  z toho toll-free:    1 (nejsou v phones.txt)\n"
            "  čísel na SMS kontrolu: 2\n"
            "→ out/raw_ghl.csv\n"
            "→ out/raw_phones.txt\n");
  // The address is split over four columns, "1,234" loses its comma, and the website loses its
  // query together with the "?". The line break in the last title has become a blank, so that
  // field is quoted only for its inner quotes.
  EXPECT_EQ(files::read(folder_ / "out/raw_ghl.csv"),
            "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
            "Reviews\r\n"
            "Joe's Plumbing,+12175550100,a@joes.com,https://joes.com/,12 Main St,Springfield,IL,"
            "62701,Plumber,4.5,1234\r\n"
            "Free Call Plumbing,+18005550199,,,,,,,Plumber,,\r\n"
            "\"Plumbing \"\"Pros\"\" and Sons\",+12175550122,,,,,,,Plumber,,\r\n");
  // The toll-free +18005550199 is in the CRM file but not in this list.
  EXPECT_EQ(files::read(folder_ / "out/raw_phones.txt"), "+12175550100\n+12175550122\n");
}

TEST_F(CleanLeadsTool, NamesItsOutputAndWritesEmptyResults) {
  std::filesystem::create_directories(folder_ / "data");
  std::filesystem::create_directories(folder_ / "out");
  // The only row has no phone, so nothing is kept. The second dot in the name shows how much of it
  // the stem keeps.
  write("data/a.b.csv", "title,phone\nNo Phone,\n");
  // An empty result must still replace an older list, or its stale numbers would remain.
  write("out/a.b_phones.txt", "old");
  // An empty --name counts as none given, so the base falls back to the input's stem.
  for (const auto& [name, base] : {std::pair{"", "a.b"}, std::pair{"june", "june"}}) {
    const process::Outcome outcome = run({"data/a.b.csv", "--outdir", "out", "--name", name});
    ASSERT_TRUE(outcome.status.ok()) << outcome.errors;
    EXPECT_NE(outcome.output.find("Unikátních kontaktů:   0\n"), std::string::npos);
    EXPECT_EQ(files::read(folder_ / "out" / (std::string(base) + "_ghl.csv")),
              "Company Name,Phone,Email,Website,Address,City,State,Postal Code,Category,Rating,"
              "Reviews\r\n");
    EXPECT_EQ(files::read(folder_ / "out" / (std::string(base) + "_phones.txt")), "");
  }

  // A repeated option counts as given last.
  const process::Outcome repeated =
      run({"data/a.b.csv", "--outdir", "elsewhere", "--outdir", "out", "--name", "x", "--name",
           "july", "--keep-closed", "--keep-closed", "--country", "cz", "--country", "gb"});
  // "cz" alone is refused as a usage error, so success here shows that the later "gb" took its
  // place.
  ASSERT_TRUE(repeated.status.ok()) << repeated.errors;
  EXPECT_TRUE(files::exists(folder_ / "out" / "july_ghl.csv"));
  EXPECT_FALSE(files::exists(folder_ / "elsewhere"));
}

// The good file comes first, so its row is already cleaned when the second input fails; even then
// the output directory must not appear.
TEST_F(CleanLeadsTool, EndsWithOneLineNamingAnUnreadableInput) {
  write("good.csv", "title,phone\nJoe,(217) 555-0100\n");
  // The byte is counted from 0: the header line takes bytes 0 to 11 and "Caf" 12 to 14, which puts
  // \xE9 at 15.
  write("latin1.csv", "title,phone\nCaf\xE9,(217) 555-0100\n");
  const std::pair<const char*, const char*> cases[] = {
      {"missing.csv", "clean_leads: cannot open missing.csv: No such file or directory\n"},
      {"latin1.csv", "clean_leads: cannot read latin1.csv: not UTF-8 text (byte 15 is invalid)\n"},
  };
  for (const auto& [input, message] : cases) {
    const process::Outcome outcome = run({"good.csv", input, "--outdir", "out"});
    EXPECT_EQ(outcome.status.code, 1);
    EXPECT_EQ(outcome.errors, message);
    EXPECT_EQ(outcome.output, "");
    EXPECT_FALSE(files::exists(folder_ / "out"));
  }
}

TEST_F(CleanLeadsTool, RefusesABadCommandLine) {
  write("good.csv", "title,phone\nJoe,(217) 555-0100\n");
  // In turn: no input, an unknown option, a country that is not accepted, and an option without
  // its value.
  const std::vector<std::vector<std::string>> command_lines = {
      {"--outdir", "out"},
      {"good.csv", "--outdir", "out", "--colour"},
      {"good.csv", "--outdir", "out", "--country", "cz"},
      {"good.csv", "--outdir", "out", "--include"},
  };
  for (const auto& arguments : command_lines) {
    const process::Outcome outcome = run(arguments);
    // Status 2 marks a wrong command line, as against 1 for an input that cannot be read.
    EXPECT_EQ(outcome.status.code, 2) << arguments.back();
    EXPECT_NE(outcome.errors.find("usage: clean_leads"), std::string::npos);
    EXPECT_FALSE(files::exists(folder_ / "out"));
  }
  // Help that was asked for goes to standard output with status 0, while the usage text after a
  // mistake goes to the error stream.
  const process::Outcome help = run({"--help"});
  EXPECT_EQ(help.status.code, 0);
  EXPECT_NE(help.output.find("formát telefonů (výchozí us)"), std::string::npos);
}

}  // namespace
}  // namespace qm::clean_leads
