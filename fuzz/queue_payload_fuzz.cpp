// The database mode's job payloads, on any bytes under each type. A payload that cannot be decoded
// throws std::invalid_argument and nothing else; CBOR that decodes encodes back to bytes that
// decode and encode the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/postgres/payload.h"
#include "fuzz/expect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr std::string_view TYPES[] = {"search", "place", "email", "other"};
  const std::string_view type = TYPES[data[0] & 3];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    // Compared as bytes, since a NaN is not equal to itself.
    const std::string encoded = qm::postgres::ToCBOR(qm::postgres::FromCBOR(bytes));
    qm::fuzz::expect(qm::postgres::ToCBOR(qm::postgres::FromCBOR(encoded)) == encoded,
                     "encoded CBOR decodes and encodes the same");
  } catch (const std::invalid_argument&) {
  }
  try {
    const qm::trawl::JobPtr job = qm::postgres::DecodeJob(type, bytes);
    // What was decoded goes back on the queue as it came.
    qm::postgres::EncodeJob(*job);
  } catch (const std::invalid_argument&) {
  }
  return 0;
}
