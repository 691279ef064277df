#include "app/phonetype/report.h"

#include <gtest/gtest.h>

#include "common/testing/zip.h"
#include "tests/standins/service/number_service.h"

namespace qm::phonetype {
namespace {

std::vector<BlockRecord> all(std::unique_ptr<RecordStream> stream) {
  std::vector<BlockRecord> records;
  BlockRecord record;
  while (stream->next(record)) records.push_back(record);
  return records;
}

TEST(ReportDates, AreReadAsMonthDayYear) {
  const std::pair<const char*, const char*> cases[] = {
      {"03/15/2024", "20240315"},
      {"  03/15/2024 ", "20240315"},
      {"13/45/2024", "20241345"},
      {"3/15/2024", ""},
      {"2024-03-15", ""},
      {"03/15/24", ""},
      {"03/15/2024 10:00", ""},
      {"", ""},
      // The blanks of a latin-1 report: no-break space, next line, file separator.
      {"\xA0"
       "03/15/2024\x85\x1C",
       "20240315"},
  };
  for (const auto& [date, expected] : cases) EXPECT_EQ(mdy(date), expected) << date;
}

TEST(CarrierType, ComesFromTheNameAndTheOperatingCompanyNumber) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"6214", "", ""},
      {"mult", "Acme Wireless", ""},
      {"6214", "Cellco Partnership", "W"},
      {"1234", "Sprint PCS", "W"},
      {"1234", "Automobile Telephone Co", "I"},
      {"1234", "Cell One of Ohio", "W"},
      {"8065", "Bell Mobility Inc.", "W"},
      {"123A", "Acme Telephone", "C"},
      {"1234", "Acme Telephone", "I"},
      {"", "Acme Telephone", "I"},
  };
  for (const auto& [ocn, company, expected] : cases) {
    EXPECT_EQ(carrier_type(ocn, company), expected) << company;
  }
}

TEST(UsBlocks, KeepsAssignedBlocksOfUsableRows) {
  const std::string archive =
      qm::test::zip("blocks.csv",
                    "State,NPA,NXX,X,OCN,Assigned To,Rate Center,Block Effective Date,STATUS\r\n"
                    "GA,404,234,1,6529,\"T-MOBILE  USA,\r\n INC.\",ATLANTA,03/15/2019,AS \r\n"
                    "GA,404,234,2,6529,T-MOBILE,ATLANTA,,RT\n"
                    "GA,404,234,3,6529,T-MOBILE,ATLANTA,,as\n"
                    "GA,404,234,,6529,T-MOBILE,ATLANTA,,AS\r"
                    "GA,2O1,234,4,6529,T-MOBILE,ATLANTA,,AS\n"
                    "GA,404,234\n"
                    "\n"
                    "GA,404,234,5,6529,CAF\xC9 T\xC9L\xC9"
                    "COM,ATLANTA,,AS,extra,cells\n");
  const std::vector<BlockRecord> records = all(parse_us_blocks(archive));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0], (BlockRecord{.npa = 404,
                                     .nxx = 234,
                                     .x = "1",
                                     .ocn = "6529",
                                     .company = "T-MOBILE USA, INC.",
                                     .ctype = "W",
                                     .rc = "ATLANTA",
                                     .region = "GA",
                                     .effdate = "20190315"}));
  EXPECT_EQ(records[1].x, "2");
  EXPECT_EQ(records[2].x, "");
  EXPECT_EQ(records[3].company,
            "CAF\xC3\x89 T\xC3\x89L\xC3\x89"
            "COM");
}

TEST(UsCodes, KeepsAssignedExchangesOfTheTabSeparatedReport) {
  const std::string archive =
      qm::test::zip("allutlzd.txt",
                    "State \t NPA-NXX\tOCN\tCompany\tRateCenter\tEffectiveDate\tUse\r\n"
                    "GA\t 201-202 \t9104\t\"SOUTHERN   BELL\"\tATLANTA\t03/15/2001\tAS\r\n"
                    "GA\t201202\t9104\tX\tX\t\tAS\n"
                    "GA\t201-20\t9104\tX\tX\t\tAS\n"
                    "GA\t201-2020\t9104\tX\tX\t\tAS\n"
                    "GA\t201-203\t\tX\tX\t\tAS\n"
                    "GA\t201-204\t9104\tX\tX\t\tUA\n"
                    "GA\t201-205\t9104\tX\tX\t\t\n"
                    "GA\t201-206\n");
  const std::vector<BlockRecord> records = all(parse_us_codes(archive));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (BlockRecord{.npa = 201,
                                     .nxx = 202,
                                     .x = "A",
                                     .ocn = "9104",
                                     .company = "SOUTHERN BELL",
                                     .ctype = "I",
                                     .rc = "ATLANTA",
                                     .region = "GA",
                                     .effdate = "20010315"}));
  EXPECT_EQ(records[1].nxx, 205);
}

TEST(CaCodes, KeepsExchangesInService) {
  const std::string archive = qm::test::zip(
      "COCodeStatus_ALL.csv",
      "\"NPA\",\"CO Code (NXX)\",\"Status\",\"Exchange Area\",\"Province\",\"Company\",\"OCN\","
      "\"Remarks\"\n"
      ",,,,,,,2024-10-10\n"
      "204,200,\"In Service\",\"Winnipeg\",\"MB\",\"Bell Mobility Inc.\",\"8065\",\n"
      "204,201,\"Assigned\",\"Brandon\",\"MB\",\"Acme Tel\",\"464D\",\n"
      "204,202,\"In service\",\"Winnipeg\",\"MB\",\"X\",\"1\",\n"
      "204,20A,\"In Service\",\"Winnipeg\",\"MB\",\"X\",\"1\",\n"
      "204,204,\"Not Available\",,,,,\"Home NPA\"\n");
  const std::vector<BlockRecord> records = all(parse_ca_codes(archive));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], (BlockRecord{.npa = 204,
                                     .nxx = 200,
                                     .x = "A",
                                     .ocn = "8065",
                                     .company = "Bell Mobility Inc.",
                                     .ctype = "W",
                                     .rc = "Winnipeg",
                                     .region = "MB"}));
  EXPECT_EQ(records[1].ctype, "C");
}

TEST(ArchiveText, ReadsTheFirstReportMemberAcrossManyPieces) {
  // The standin archives hold more than a piece of text, with quoted cells throughout.
  const std::vector<BlockRecord> records =
      all(parse_us_blocks(standin::archives().at("us-blocks")));
  const std::vector<standin::Report> reports = standin::make_reports(standin::area_codes());
  EXPECT_EQ(records.size(), reports[2].rows);
}

TEST(ArchiveText, ReadsTheFirstMemberThatIsAReport) {
  const std::string ca_header = "NPA,CO Code (NXX),Status,Company,OCN\n";
  const std::string archive = qm::test::zip({
      {"readme.pdf", "%PDF-1.4"},
      {"DATA/report.CSV", ca_header + "204,200,In Service,Acme,1\n"},
      {"second.csv", ca_header + "204,201,In Service,Acme,1\n"},
  });
  const std::vector<BlockRecord> records = all(parse_ca_codes(archive));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].nxx, 200);
}

TEST(ArchiveText, RefusesWhatIsNoReport) {
  const std::string archive = standin::archives().at("ca-codes");
  const std::string cut = archive.substr(0, archive.size() / 2);
  const std::string no_report = qm::test::zip("readme.pdf", "%PDF");
  for (const std::string& bytes : {cut, std::string(), std::string("<html></html>"), no_report}) {
    EXPECT_THROW(all(parse_ca_codes(bytes)), std::runtime_error) << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace qm::phonetype
