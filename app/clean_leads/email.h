// The choice of one usable business e-mail address from what the engine found on a site.
#pragma once

#include <string>
#include <string_view>

namespace qm::clean_leads {

// The best address among the pieces of `raw` (split at semicolons, commas, bars and white space)
// that survive the clean-up of wrapping, escapes, "mailto:" and queries, and the refusal of file
// names, placeholders, template and tracker domains, misspelt and throw-away mail domains. An
// address at the registrable domain of `website` comes first, then one at any other domain that
// is no free-mail service, then a free-mail address; ties go to the earlier. Lower case; empty
// when nothing survives. Never fails; safe on any thread.
std::string first_email(std::string_view raw, std::string_view website = {});

}  // namespace qm::clean_leads
