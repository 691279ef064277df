// Ratings and review counts as plain number texts.
#pragma once

#include <string>
#include <string_view>

namespace qm::clean_leads {

// `raw` as a number in the general format of printf's %g ("4.5", "1234", "1.23457e+06"), read
// after trimming, dropping parentheses at either end, compatibility normalisation and one of the
// groupings "1 234" / "1’234", "1,234" or the decimal comma "4,5". Not-a-number and infinity give
// the empty text; a text that is no number comes back as it was given. Never fails.
std::string clean_number(std::string_view raw);

}  // namespace qm::clean_leads
