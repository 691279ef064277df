// Display text of a lead: company name, category and the parts of its address.
#pragma once

#include <string>
#include <string_view>

namespace qm::clean_leads {

// `text` without invisible characters (zero-width space, direction marks and controls, word
// joiner, byte-order mark, soft hyphen, and the control characters but tab and line feed), its
// runs of white space as single blanks and none at either end. Never fails.
std::string tidy(std::string_view text);

}  // namespace qm::clean_leads
