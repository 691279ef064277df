/*
 * Decides from a carrier's name and type whether its numbers are mobile, landline, VoIP or pager,
 * using an ordered list of rules read from a CSV file. The parser turns the text into upper-case
 * patterns, and the matcher walks them in file order before it falls back to the carrier type. The
 * rules file object keeps the parsed list together with the file time it belongs to, and hands out
 * shared snapshots of it. On the first load it also installs or updates the file, using SHA-1
 * digests to tell an unedited copy from an edited one.
 */
#include "app/phonetype/carrier_rules.h"

#include <stdexcept>
#include <system_error>

#include "common/csv.h"
#include "common/digest.h"
#include "common/files.h"
#include "common/utf8.h"

namespace qm::phonetype {

// Order counts, since the first match wins: "PAGING" stands before "VOIP", so "PAGING AND VOIP CO"
// is a pager. The note column is for the reader of the file; parse_rules ignores it.
const std::string_view DEFAULT_RULES =
    "pattern,only_if_type,line_type,note\n"
    "SPOK,,pager,paging network (also listed as wireless)\n"
    "AMERICAN MESSAGING,,pager,paging network\n"
    "ARCH WIRELESS,,pager,paging network\n"
    "METROCALL,,pager,paging network\n"
    "USA MOBILITY,,pager,paging network\n"
    "PAGING,,pager,paging network\n"
    "BEEPER,,pager,paging network\n"
    "ONVOY,,voip,Onvoy / Inteliquent: numbers for VoIP apps and platforms (also listed as "
    "wireless)\n"
    "INTELIQUENT,,voip,VoIP wholesale\n"
    "NEUTRAL TANDEM,,voip,VoIP wholesale (Inteliquent)\n"
    "SINCH,,voip,VoIP wholesale (owns Inteliquent)\n"
    "BANDWIDTH.COM,,voip,Google Voice / TextNow / many VoIP apps\n"
    "LEVEL 3,,voip,Lumen wholesale: SIP trunks and VoIP providers\n"
    "PEERLESS NETWORK,,voip,VoIP wholesale\n"
    "YMAX,,voip,magicJack\n"
    "IP HORIZON,,voip,VoIP\n"
    "HD CARRIER,,voip,VoIP\n"
    "COMMIO,,voip,VoIP\n"
    "THINQ,,voip,VoIP\n"
    "TELNYX,,voip,VoIP\n"
    "TWILIO,,voip,VoIP\n"
    "INTELEPEER,,voip,VoIP\n"
    "O1 COMMUNICATIONS,,voip,VoIP\n"
    "VONAGE,,voip,VoIP\n"
    "RINGCENTRAL,,voip,VoIP\n"
    "8X8,,voip,VoIP\n"
    "OOMA,,voip,VoIP\n"
    "FLOWROUTE,,voip,VoIP\n"
    "NUSO,,voip,VoIP\n"
    "TERRA NOVA TELECOM,,voip,VoIP number wholesale\n"
    "FRACTEL,,voip,VoIP number wholesale\n"
    "TON80,,voip,VoIP number wholesale\n"
    "SKYETEL,,voip,VoIP number wholesale\n"
    "OPENTACT,,voip,VoIP number wholesale\n"
    "WIDE VOICE,,voip,VoIP wholesale\n"
    "PEERING HUB,,voip,VoIP number wholesale\n"
    "INTEGRATED PATH,,voip,VoIP number wholesale\n"
    "VOICE APPLICATION NETWORK,,voip,VoIP\n"
    "FIVE9,,voip,cloud contact centre\n"
    "INVOXIO,,voip,VoIP\n"
    "LEAP TELECOM,,voip,VoIP number wholesale\n"
    "RINGSQUARED,,voip,VoIP\n"
    "AIRESPRING,,voip,cloud phone systems\n"
    "BLOCK LINE SYSTEMS,,voip,VoIP number wholesale\n"
    "IDT AMERICA,,voip,IDT / Net2Phone\n"
    "VOIP,,voip,VoIP\n"
    "IP ENABLED,,landline,cable phone line (Spectrum / Charter / TWC / BHN)\n"
    "COMCAST,,landline,cable phone line (Xfinity Voice)\n"
    "METROPCS,,mobile,T-Mobile prepaid brand listed as a CLEC\n"
    "T-MOBILE,,mobile,\n"
    "OMNIPOINT,,mobile,T-Mobile\n"
    "POWERTEL,,mobile,T-Mobile\n"
    "CRICKET,,mobile,AT&T prepaid\n"
    "DISH WIRELESS,,mobile,Boost Mobile\n";

namespace {

// Lower case is not covered because names and patterns arrive here upper-cased.
bool is_word_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A hit inside a longer word does not end the search, which goes on one character later. In
// "LOOMA1 OOMA" the hit at 1 fails because of the "L" before it, and the one at 7 succeeds, with a
// space before it and the end of the name behind.
bool stands_as_word(std::string_view name, std::string_view pattern) {
  for (std::size_t at = name.find(pattern); at != std::string_view::npos;
       at = name.find(pattern, at + 1)) {
    const std::size_t end = at + pattern.size();
    if ((at == 0 || !is_word_character(name[at - 1])) &&
        (end == name.size() || !is_word_character(name[end]))) {
      return true;
    }
  }
  return false;
}

bool matches(std::string_view name, std::string_view pattern) {
  // Short patterns turn up inside unrelated words: "SPOK" must not match "SPOKANE TEL". "VOIP" is
  // exempt so that it is also found in a name such as "ACMEVOIPNET".
  if (pattern.size() <= 5 && pattern != "VOIP") return stands_as_word(name, pattern);
  return name.find(pattern) != std::string_view::npos;
}

// Any change to the text gives another digest, even one in a note, and so makes the file count as
// edited.
std::string digest_of_file(const std::filesystem::path& path) {
  return Digest::of(Digest::Kind::sha1, files::read(path));
}

// Checks the text before install writes it, so a bad shipped copy never replaces the rules in use.
// The plain std::runtime_error is not a std::system_error and therefore passes the catch in load.
std::string read_utf8(const std::filesystem::path& path) {
  std::string text = files::read(path);
  if (!utf8::is_valid(text)) throw std::runtime_error(path.string() + " is not UTF-8 text");
  return text;
}

}  // namespace

CarrierRules parse_rules(std::string_view text) {
  if (!utf8::is_valid(text)) throw std::runtime_error("the carrier rules are not UTF-8 text");
  // The byte-order mark has to go first, or it would stick to the first column name and that
  // column would not be found.
  csv::Reader reader(utf8::without_bom(text));
  csv::Record record;
  if (!reader.next(record)) return {};
  std::optional<std::size_t> pattern_at, type_at, line_type_at;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (record[i] == "pattern") pattern_at = i;
    if (record[i] == "only_if_type") type_at = i;
    if (record[i] == "line_type") line_type_at = i;
  }
  // Reads from the current row, as `record` is captured by reference. A column missing from the
  // header and a row that ends early both give an empty cell, so "x,voip,ACME" without its last
  // cell is a rule for any carrier type.
  const auto cell = [&](const std::optional<std::size_t>& at) {
    return at && *at < record.size() ? text::trim(record[*at]) : std::string_view();
  };
  CarrierRules rules;
  while (reader.next(record)) {
    if (record.empty()) continue;
    std::string pattern = text::upper(cell(pattern_at));
    const std::optional<LineType> type = parse_line_type(text::lower(cell(line_type_at)));
    // The cells are trimmed by now, so a pattern of blanks counts as empty. Without a pattern
    // column no row gets past this line.
    if (pattern.empty() || pattern.starts_with('#') || !type) continue;
    rules.push_back({std::move(pattern), text::upper(cell(type_at)), *type});
  }
  return rules;
}

CarrierVerdict carrier_line_type(const CarrierRules& rules, std::string_view company,
                                 std::string_view ctype) {
  const std::string name = text::upper(company);
  for (const CarrierRule& rule : rules) {
    // `ctype` is compared as given, while only_if_type was upper-cased by the parser, so a
    // lower-case "w" would not satisfy a rule limited to "W".
    if (matches(name, rule.pattern) && (rule.only_if_type.empty() || rule.only_if_type == ctype)) {
      return {rule.line_type, rule.pattern};
    }
  }
  if (ctype == "W") return {LineType::mobile, {}};
  if (ctype == "I" || ctype == "C") return {LineType::landline, {}};
  return {LineType::unknown, {}};
}

RulesFile::RulesFile(std::filesystem::path path, std::filesystem::path shipped,
                     text::Set old_digests)
    : path_(std::move(path)), shipped_(std::move(shipped)), old_digests_(std::move(old_digests)) {}

std::filesystem::path RulesFile::marker() const {
  return path_.parent_path() / "carrier_rules.shipped";
}

std::shared_ptr<const CarrierRules> RulesFile::load() {
  // One look at the file a call: its time tells both whether it exists and whether it changed.
  std::error_code missing;
  auto mtime = std::filesystem::last_write_time(path_, missing);
  std::shared_ptr<const Parsed> parsed = parsed_.load();
  // Before the first parse the stored time is empty and equals no file time, so this path is taken
  // only once rules exist. The returned pointer shares ownership of the whole Parsed, which keeps
  // a caller's rules alive after another thread replaces them.
  if (installed_ && !missing && parsed->mtime == mtime) return {parsed, &parsed->rules};

  const std::lock_guard lock(mutex_);
  if (!installed_ || missing) {
    // Set before the attempt, so an installation that fails while the file exists is not repeated
    // on later calls.
    installed_ = true;
    try {
      install();
    } catch (const std::system_error&) {
      // The check below reports a file that is still missing; the next use tries again.
    }
    mtime = std::filesystem::last_write_time(path_);
  }
  // Loaded again under the lock, because another thread may have parsed the file while this one
  // waited.
  parsed = parsed_.load();
  if (parsed->mtime != mtime) {
    // The time was taken before the reading, so a file changed in between looks changed to the
    // next call. If parsing throws, the old rules and their old time stay, and the next call tries
    // again.
    parsed = std::make_shared<const Parsed>(mtime, parse_rules(files::read(path_)));
    parsed_ = parsed;
  }
  return {parsed, &parsed->rules};
}

void RulesFile::install() {
  const bool has_shipped = files::exists(shipped_);
  if (!files::exists(path_)) {
    std::filesystem::create_directories(path_.parent_path());
    if (!has_shipped) {
      files::replace(path_, DEFAULT_RULES);
      return;
    }
    // The rules go first and the marker second. If the program stops in between, the next
    // installation finds the file equal to the shipped copy and writes the marker then.
    files::replace(path_, read_utf8(shipped_));
    files::replace(marker(), digest_of_file(shipped_));
    return;
  }
  // When both paths lead to the same file there is nothing to copy; the canonical form also sees
  // through symbolic links.
  if (!has_shipped ||
      std::filesystem::weakly_canonical(path_) == std::filesystem::weakly_canonical(shipped_)) {
    return;
  }
  const std::string fresh = digest_of_file(shipped_);
  const std::string current = digest_of_file(path_);
  if (current == fresh) {
    files::replace(marker(), fresh);
    return;
  }
  // A missing marker reads as empty text, which equals no digest, so then only old_digests_ can
  // show that the file is unedited.
  const std::string last(text::trim(files::try_read(marker()).value_or("")));
  // With version 1 installed and version 2 shipped, the file still has the marker's digest and is
  // replaced. After an edit it matches neither source, and both the file and the marker stay as
  // they are.
  if (current == last || old_digests_.contains(current)) {
    files::replace(path_, read_utf8(shipped_));
    files::replace(marker(), fresh);
  }
}

}  // namespace qm::phonetype
