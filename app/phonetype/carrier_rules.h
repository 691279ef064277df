// The user-editable rules that turn a carrier into a line type: many carriers that the reports
// call wireless or wireline are paging networks, VoIP wholesalers or cable phone lines.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/phonetype/result.h"
#include "common/text.h"

namespace qm::phonetype {

// The rules built into the program: a CSV text with the columns pattern, only_if_type, line_type
// and note.
extern const std::string_view DEFAULT_RULES;

struct CarrierRule {
  std::string pattern;       // upper case; plain text
  std::string only_if_type;  // the carrier type that it is limited to; empty for any
  LineType line_type;

  bool operator==(const CarrierRule&) const = default;
};

using CarrierRules = std::vector<CarrierRule>;

// Reads a rules file: UTF-8 with an optional byte-order mark; columns found by name in any order.
// Rows with an empty pattern, a pattern that starts with "#" or an unknown line type are skipped.
// Throws std::runtime_error for text that is not UTF-8.
CarrierRules parse_rules(std::string_view text);

struct CarrierVerdict {
  LineType line_type;
  std::string rule;  // the pattern that decided; empty when the carrier type did

  bool operator==(const CarrierVerdict&) const = default;
};

// The first rule whose pattern is in the upper-cased `company` and that allows `ctype` decides. A
// pattern of up to five characters (except "VOIP") must stand as a whole word. Without one, "W" is
// mobile, "C" and "I" landline, anything else unknown. Pure.
CarrierVerdict carrier_line_type(const CarrierRules& rules, std::string_view company,
                                 std::string_view ctype);

// The rules file `carrier_rules.csv` of the number-data folder, with its marker of the shipped
// copy that was last installed. Any thread may use it.
class RulesFile {
 public:
  // `shipped` is the copy in the application bundle, which may be missing. `old_digests` are the
  // SHA-1 digests of rules that earlier versions shipped.
  RulesFile(std::filesystem::path path, std::filesystem::path shipped, text::Set old_digests = {});

  const std::filesystem::path& path() const { return path_; }

  // The rules as the file holds them now: installs it on the first use and whenever it is
  // missing, and parses it again when its modification time changes. Throws when the file is
  // missing after the installation, or cannot be read or parsed; the rules then stay as they were.
  // While the file is unchanged a call costs one look at its time and takes no lock.
  std::shared_ptr<const CarrierRules> load();

 private:
  // Writes a missing file, and replaces an unedited one with a changed shipped copy. Never touches
  // a file that the user edited.
  void install();
  std::filesystem::path marker() const;

  const std::filesystem::path path_;
  const std::filesystem::path shipped_;
  const text::Set old_digests_;

  // The rules with the file time they were parsed at, replaced as a whole.
  struct Parsed {
    std::optional<std::filesystem::file_time_type> mtime;
    CarrierRules rules;
  };

  std::mutex mutex_;  // held while the file is installed and parsed
  std::atomic<bool> installed_ = false;
  std::atomic<std::shared_ptr<const Parsed>> parsed_ = std::make_shared<const Parsed>();
};

}  // namespace qm::phonetype
