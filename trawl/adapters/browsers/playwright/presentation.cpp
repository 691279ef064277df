#include "trawl/adapters/browsers/playwright/presentation.h"

#include <filesystem>

#include <fmt/format.h>
#include <sys/utsname.h>

#include "common/env.h"
#include "common/regex.h"
#include "common/text.h"

namespace qm::trawl::playwright {
namespace {

const Regex LANGUAGE(R"(^([A-Za-z]{2,3})(?:[-_]([A-Za-z]{2}|[0-9]{3}))?$)");
const Regex ZONE(R"(^(?:UTC|[A-Z][A-Za-z_+-]*(?:/[A-Za-z0-9_+-]+){1,2})$)");

// Chrome's frozen system part of its user agent, per system.
std::string_view systemToken(std::string_view systemName) {
  if (systemName == "Darwin") return "Macintosh; Intel Mac OS X 10_15_7";
  if (systemName == "Windows_NT") return "Windows NT 10.0; Win64; x64";
  return "X11; Linux x86_64";
}

// A headless browser behaves as a touch screen without hover unless told otherwise, and a later
// --blink-settings replaces the driver's own, which tells it otherwise.
constexpr std::string_view DESKTOP_POINTER =
    "primaryHoverType=2,availableHoverTypes=2,primaryPointerType=4,availablePointerTypes=4";

std::string zoneAfter(std::string_view path, std::string_view marker) {
  const std::size_t at = path.rfind(marker);
  if (at == std::string_view::npos) return "";
  std::string_view name = path.substr(at + marker.size());
  for (const std::string_view variant : {"posix/", "right/"}) {
    if (name.starts_with(variant)) name.remove_prefix(variant.size());
  }
  return std::string(name);
}

}  // namespace

std::string LocaleFor(std::string_view language, std::string_view machineLocale) {
  const std::string_view wanted = text::trim(language);
  const std::optional<Match> asked = LANGUAGE.search(wanted);
  if (!asked) return wanted.empty() ? "en" : std::string(wanted);
  const std::string spoken = text::lower((*asked)[1]);
  if (!(*asked)[2].empty()) return spoken + "-" + text::upper((*asked)[2]);
  const std::string_view machine = text::cut(text::cut(machineLocale, ".").before, "@").before;
  const std::optional<Match> local = LANGUAGE.search(machine);
  if (local && text::lower((*local)[1]) == spoken && !(*local)[2].empty()) {
    return spoken + "-" + text::upper((*local)[2]);
  }
  return spoken;
}

std::string TimeZoneFrom(std::string_view tzVariable, std::string_view localtimeTarget) {
  std::string_view tz = text::trim(tzVariable);
  if (tz.starts_with(':')) tz.remove_prefix(1);
  std::string name = text::contains(tz, "zoneinfo/") ? zoneAfter(tz, "zoneinfo/") : std::string(tz);
  if (!ZONE.found_in(name)) name = zoneAfter(localtimeTarget, "zoneinfo/");
  return ZONE.found_in(name) ? name : "";
}

Presentation MachinePresentation(std::string_view language) {
  std::string machineLocale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    machineLocale = env::get_or(name);
    if (!machineLocale.empty()) break;
  }
  std::error_code ignored;
  const std::filesystem::path localtime = std::filesystem::read_symlink("/etc/localtime", ignored);
  return {LocaleFor(language, machineLocale), TimeZoneFrom(env::get_or("TZ"), localtime.string())};
}

std::string DesktopUserAgent(std::string_view browserVersion, std::string_view systemName) {
  std::string_view major = text::cut(browserVersion, ".").before;
  if (major.empty() || !text::all_digits(major)) major = "0";
  return fmt::format(
      "Mozilla/5.0 ({}) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/{}.0.0.0 Safari/537.36",
      systemToken(systemName), major);
}

json::Array LaunchArguments(const Presentation& presentation, bool disableImages) {
  json::Array args{"--disable-blink-features=AutomationControlled",
                   json::Value("--lang=" + presentation.Locale)};
  if (disableImages) {
    args.emplace_back(fmt::format("--blink-settings=imagesEnabled=false,{}", DESKTOP_POINTER));
  }
  return args;
}

json::Object ContextSettings(const Presentation& presentation, std::string_view browserVersion) {
  struct utsname system {};
  const std::string systemName = ::uname(&system) == 0 ? system.sysname : "";
  json::Object settings{{"noDefaultViewport", false},
                        {"userAgent", DesktopUserAgent(browserVersion, systemName)},
                        {"locale", presentation.Locale}};
  if (!presentation.TimeZone.empty()) settings["timezoneId"] = presentation.TimeZone;
  return settings;
}

}  // namespace qm::trawl::playwright
