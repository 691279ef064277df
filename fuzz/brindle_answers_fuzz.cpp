// The Brindle client's readers of the service's answers, on any body. An answer of the wrong
// shape throws std::invalid_argument, and nothing else; what reads writes back as JSON.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "brindle/types.h"
#include "common/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto reader = data[0] % 4;
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  qm::json::Value answer;
  try {
    answer = qm::json::parse(body);
  } catch (const qm::json::ParseError&) {
    return 0;
  }
  try {
    switch (reader) {
      case 0:
        qm::json::write(qm::brindle::ToJSON(qm::brindle::LeadFromJSON(answer)), qm::json::COMPACT);
        break;
      case 1:
        qm::brindle::NoteFromJSON(answer);
        break;
      case 2:
        qm::brindle::ListResultFromJSON(answer);
        break;
      default:
        qm::brindle::BulkCreateResultFromJSON(answer);
        break;
    }
  } catch (const std::invalid_argument&) {
    // An answer of another shape, as documented.
  }
  return 0;
}
