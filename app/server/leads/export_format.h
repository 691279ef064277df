// What the downloads of the lead table add to the shared cell guard (common/csv_safe.h) and
// line-type names of the validation: labels for export cells and phones in international form.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qm::leads {

// The label of a stored line type ("Mobile", "VoIP", …); "Not checked" for none, "pending" or
// another text.
std::string_view export_line_label(std::string_view line_type);

// "+", the calling code and the national digits of a number of the North American plan, the UK,
// Australia or the Czech Republic; any other text trimmed, as it is.
std::string clean_phone(std::string_view raw);

}  // namespace qm::leads
