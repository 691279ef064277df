#include "trawl/adapters/browsers/playwright/presentation.h"

#include <gtest/gtest.h>

namespace qm::trawl::playwright {
namespace {

TEST(Presentation, TheLocaleIsTheRunsLanguageInTheMachinesRegion) {
  struct Case {
    const char* language;
    const char* machine;
    const char* locale;
  };
  for (const Case& c : std::vector<Case>{{"en", "en_GB.UTF-8", "en-GB"},
                                         {"en", "de_DE.UTF-8", "en"},
                                         {"en", "", "en"},
                                         {"en", "C", "en"},
                                         {"de", "de_AT@euro", "de-AT"},
                                         {"pt-br", "pt_PT.UTF-8", "pt-BR"},
                                         {"es_419", "", "es-419"},
                                         {" fr ", "fr_CA.UTF-8", "fr-CA"},
                                         {"", "en_US.UTF-8", "en"}}) {
    EXPECT_EQ(LocaleFor(c.language, c.machine), c.locale) << c.language << " on " << c.machine;
  }
}

TEST(Presentation, TheTimeZoneIsTheMachinesWhenItHasAName) {
  EXPECT_EQ(TimeZoneFrom(":Europe/Prague", "/usr/share/zoneinfo/Asia/Tokyo"), "Europe/Prague");
  EXPECT_EQ(TimeZoneFrom("America/Argentina/Salta", ""), "America/Argentina/Salta");
  EXPECT_EQ(TimeZoneFrom("/usr/share/zoneinfo/UTC", ""), "UTC");
  // A rule rather than a name, or nothing: the link of /etc/localtime, as on Linux and macOS.
  EXPECT_EQ(TimeZoneFrom("EST5EDT", "/usr/share/zoneinfo/America/Denver"), "America/Denver");
  EXPECT_EQ(TimeZoneFrom("", "/var/db/timezone/zoneinfo/Europe/London"), "Europe/London");
  EXPECT_EQ(TimeZoneFrom("", "../usr/share/zoneinfo/posix/Australia/Perth"), "Australia/Perth");
  EXPECT_EQ(TimeZoneFrom("", ""), "");
  EXPECT_EQ(TimeZoneFrom("../../etc/passwd", "/etc/zoneinfo/$(x)"), "");
}

TEST(Presentation, ADesktopBrowserThatDoesNotSayItIsHeadless) {
  EXPECT_EQ(DesktopUserAgent("156.0.8078.159", "Linux"),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/156.0.0.0 Safari/537.36");
  EXPECT_EQ(DesktopUserAgent("131.0.6778.85", "Darwin"),
            "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
            "Gecko) Chrome/131.0.0.0 Safari/537.36");
  const Presentation presentation{"en-GB", "Europe/London"};
  const json::Object context = ContextSettings(presentation, "156.0.8078.159");
  EXPECT_EQ(json::to_text(json::member(context, "locale")), "en-GB");
  EXPECT_EQ(json::to_text(json::member(context, "timezoneId")), "Europe/London");
  EXPECT_FALSE(ContextSettings({"en", ""}, "156.0").contains("timezoneId"));
  // Images off must keep the pointer of a desktop, which the driver's own settings give.
  const json::Array args = LaunchArguments(presentation, true);
  std::vector<std::string> texts;
  for (const json::Value& arg : args) texts.push_back(json::to_text(arg));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "--disable-blink-features=AutomationControlled", "--lang=en-GB",
                       "--blink-settings=imagesEnabled=false,primaryHoverType=2,"
                       "availableHoverTypes=2,primaryPointerType=4,availablePointerTypes=4"}));
}

}  // namespace
}  // namespace qm::trawl::playwright
