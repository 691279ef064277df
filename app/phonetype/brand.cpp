/*
 * Turns a carrier's legal name into the one users know. brand first brings the name to upper case
 * with single spaces, then tries the table of large carriers in order. If none matches, it cuts
 * the state code, trade-name clause and company form, and treat sets the case of each remaining
 * word. The patterns and word lists are in upper case to fit that first step.
 */
#include "app/phonetype/brand.h"

#include <array>
#include <utility>
#include <vector>

#include <unicode/uchar.h>

#include "common/regex.h"
#include "common/text.h"
#include "common/utf8.h"

namespace qm::phonetype {
namespace {

struct Brand {
  Regex pattern;
  std::string_view name;
};

// The first that is found decides, so a longer name comes before the brand that it contains.
const std::vector<Brand>& brands() {
  // Built at the first call and kept, so the patterns are compiled once.
  static const std::vector<Brand> BRANDS = [] {
    // Word boundaries guard short names: COX matches "COX COMMUNICATIONS" but not "COXSWAIN
    // TELECOM".
    const std::pair<const char*, std::string_view> table[] = {
        {"CELLCO|VERIZON WIRELESS|BELL ATLANTIC MOBILE", "Verizon Wireless"},
        {"NEW CINGULAR|AT&T MOBILITY", "AT&T Mobility"},
        {R"(\bCRICKET\b)", "Cricket (AT&T)"},
        {"METROPCS", "Metro by T-Mobile"},
        {"SPRINT|STPCS", "T-Mobile (Sprint)"},
        {"T-MOBILE|OMNIPOINT|POWERTEL|AERIAL COMMUNICATIONS|VOICESTREAM|SUNCOM", "T-Mobile"},
        {"BOOST|DISH WIRELESS", "Boost Mobile"},
        {R"(UNITED STATES CELLULAR|\bUSCOC\b)", "UScellular"},
        {"CELLULAR SOUTH", "C Spire"},
        {"CSC WIRELESS", "Optimum Mobile"},
        {"ONVOY", "Onvoy / Inteliquent"},
        {"INTELIQUENT|NEUTRAL TANDEM", "Inteliquent"},
        {R"(BANDWIDTH\.COM)", "Bandwidth"},
        {"LEVEL 3", "Lumen (Level 3)"},
        {R"(CENTURYLINK|\bQWEST\b)", "CenturyLink (Lumen)"},
        {R"(\bTELNYX\b)", "Telnyx"},
        {R"(\bTWILIO\b)", "Twilio"},
        {"PEERLESS NETWORK", "Peerless Network"},
        {R"(\bCOMMIO\b)", "Commio"},
        {R"(\bVONAGE\b)", "Vonage"},
        {R"(\bYMAX\b)", "magicJack"},
        {R"(\bCOMCAST\b)", "Comcast (Xfinity)"},
        {R"(\bCHARTER\b|\bTWC\b|\bBHN\b)", "Spectrum (Charter)"},
        {R"(\bCOX\b)", "Cox"},
        {"CSC VOICE|CABLEVISION|LIGHTPATH", "Optimum (Altice)"},
        {"MCC TELEPHONY", "Mediacom"},
        {"FRONTIER", "Frontier"},
        {"WINDSTREAM|PAETEC", "Windstream"},
        {"BRIGHTSPEED", "Brightspeed"},
        {"MCIMETRO|MCI WORLDCOM", "Verizon Business"},
        {"VERIZON", "Verizon"},
        {"TELEPORT COMMUNICATIONS|AT&T|SOUTHWESTERN BELL|PACIFIC BELL|BELLSOUTH|ILLINOIS BELL|"
         "MICHIGAN BELL|OHIO BELL|INDIANA BELL|WISCONSIN BELL|NEVADA BELL|SOUTHERN NEW ENGLAND TEL",
         "AT&T"},
        {R"(\bSPOK\b)", "Spok"},
        {"AMERICAN MESSAGING", "American Messaging"},
    };
    std::vector<Brand> built;
    for (const auto& [pattern, name] : table) built.push_back({Regex(pattern), name});
    return built;
  }();
  return BRANDS;
}

// The spaces around the hyphen are optional, so a name ending in "-TV" loses that ending as well.
const Regex STATE_CODE(R"(\s*-\s*[A-Z]{2}\s*$)");
const Regex TRADE_NAME(R"(\b(?:D/B/A|DBA)\b\s*(.+)$)");
// The repetition takes several forms at once: "ACME CO., INC." becomes "ACME". The word boundary
// keeps the end of "TELCO".
const Regex COMPANY_FORM(
    R"((?:[,.]?\s*\b(?:LLC|L\.L\.C|INC|CORP|CORPORATION|COMPANY|CO|LP|L\.P|LTD|LLP)\b\.?)+\s*$)");
// Words taken for abbreviations: two or three letters, letters around an ampersand, or digits
// followed by letters, such as "4G". "8X8" does not fit and becomes "8x8".
const Regex KEEP_UPPER(R"(^(?:[A-Z]{2,3}|[A-Z]+&[A-Z]+|\d+[A-Z]*)$)");

constexpr std::array<std::string_view, 4> SMALL_WORDS = {"AND", "THE", "FOR", "OF"};
// Short words that KEEP_UPPER would take for abbreviations. The small words are here too, because
// as the first word of a name they skip the lower-case rule: "THE" becomes "The".
constexpr std::array<std::string_view, 10> NEVER_UPPER = {"AND", "THE", "FOR", "OF",  "WAY",
                                                          "SKY", "ONE", "NEW", "BAY", "NET"};

bool is_one_of(std::string_view word, const auto& list) {
  for (const std::string_view entry : list) {
    if (word == entry) return true;
  }
  return false;
}

std::string capitalized(std::string_view part) {
  if (part.empty()) return {};
  // The size of the first code point in bytes, so that a letter of several bytes is not cut apart.
  const std::size_t first = utf8::decode(part).size;
  return text::upper(part.substr(0, first)) + text::lower(part.substr(first));
}

std::string treat(std::string_view word, std::size_t position) {
  if (position > 0 && is_one_of(word, SMALL_WORDS)) return text::lower(word);
  if (KEEP_UPPER.full_match(word) && !is_one_of(word, NEVER_UPPER)) return std::string(word);
  std::vector<std::string> parts;
  // Parts are capitalized without the abbreviation rule: "MID-PLAINS" gives "Mid-Plains", and
  // "USA-TEL" would give "Usa-Tel".
  for (const std::string_view part : text::split(word, "-")) parts.push_back(capitalized(part));
  return text::join(parts, "-");
}

// Each letter that starts the text or follows a non-letter in upper case, the rest in lower.
std::string title_case(std::string_view name) {
  std::string out;
  bool after_letter = false;
  for (const char32_t c : utf8::CodePoints(name)) {
    const auto u = static_cast<UChar32>(c);
    const bool letter = u_isalpha(u) != 0;
    utf8::append(out,
                 static_cast<char32_t>(letter ? (after_letter ? u_tolower(u) : u_toupper(u)) : u));
    // A digit or sign ends the run of letters, so here "8X8" keeps its capital X, unlike in treat.
    after_letter = letter;
  }
  return out;
}

}  // namespace

std::string brand(std::string_view company) {
  const std::string name = text::join(text::words(text::upper(company)), " ");
  // Searches the whole name, so a brand on either side of DBA counts.
  for (const Brand& entry : brands()) {
    if (entry.pattern.found_in(name)) return std::string(entry.name);
  }

  // The state code goes first because the company form is sought at the very end: "ACME, LLC - TX"
  // becomes "ACME, LLC", then "ACME".
  std::string n = STATE_CODE.replace_first(name, "");
  if (const auto clause = TRADE_NAME.search(n)) n = std::string((*clause)[1]);
  n = COMPANY_FORM.replace_first(n, "");
  // Clears punctuation that the cuts left at the ends; hyphens inside words stay. The result is a
  // view of n, which must not change from here on.
  const std::string_view stripped = text::strip(n, " ,.-");
  std::vector<std::string> treated;
  for (const std::string_view word : text::words(stripped)) {
    // The count of words treated so far is this word's position.
    treated.push_back(treat(word, treated.size()));
  }
  std::string tidy = text::join(treated, " ");
  // A name that is nothing but a company form, such as "LLC", is cut to nothing and shown as "Llc"
  // instead. An empty name stays empty.
  return tidy.empty() ? title_case(name) : tidy;
}

}  // namespace qm::phonetype
