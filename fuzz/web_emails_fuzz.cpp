// The e-mail finder on any page: each address it gives is one that it calls valid, and is given
// once.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "engine/listing/emails.h"
#include "fuzz/expect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  std::set<std::string> seen;
  for (const std::string& address : qm::listing::FindEmails(html)) {
    qm::fuzz::expect(qm::listing::IsValidEmail(address), "a found address is valid");
    qm::fuzz::expect(seen.insert(address).second, "a found address is given once");
  }
  return 0;
}
