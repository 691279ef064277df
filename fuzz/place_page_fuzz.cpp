// A rendered place page's raw fields, as the page's script gives them in JSON, on any text; then
// the CSV and JSON forms of the place. Only the text may be refused, and the JSON form reads back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/json.h"
#include "engine/listing/placepage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qm::listing::UnwrapLink(text);
  qm::listing::CleanText(text);
  qm::json::Value raw;
  try {
    raw = qm::json::parse(text);
  } catch (const qm::json::ParseError&) {
    return 0;
  }
  const qm::listing::Entry entry =
      qm::listing::EntryFromPlacePage(raw, "https://maps.example.test/maps/place/x");
  entry.CsvRow();
  // The JSON form is always valid JSON, whatever the page held.
  qm::json::parse(qm::json::write(entry.MarshalJSON(), qm::json::COMPACT));
  if (raw.is_object()) {
    if (const auto* reviews = raw.as_object().if_contains("reviews")) {
      qm::listing::ReviewsFromPage(*reviews);
    }
  }
  return 0;
}
