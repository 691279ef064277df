/*
 * Turns a version into the list of numbers between its dots, for vectors to compare element by
 * element; a single unreadable piece makes the whole key (0).
 */
#include "app/updater/version.h"

#include "common/number.h"
#include "common/text.h"

namespace qm::updater {
namespace {

VersionKey key_of(std::string_view version) {
  VersionKey key;
  for (const std::string_view piece : text::split(version, ".")) {
    const std::optional<std::int64_t> number = number::parse_saturated(text::trim(piece));
    if (!number) return {0};
    key.push_back(*number);
  }
  return key;
}

}  // namespace

VersionKey ver(const json::Value& version) {
  if (version.is_null()) return {0};
  return key_of(json::to_text(version));
}

}  // namespace qm::updater
