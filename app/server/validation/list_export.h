// The downloads of a pasted or uploaded validation list: its own columns with the
// classification, a CRM-ready file, or a list of numbers. Only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qm::core {
struct App;
}

namespace qm::validation {

struct Download {
  std::string body;
  std::string content_type;
  std::string file_name;
};

// GET /api/validations/<id>/export: `what` a line-type selection, `format` "csv", "ghl" or
// "txt". Nothing for an unknown id or a scraped job's list. Writes nothing.
std::optional<Download> export_list(core::App& app, std::int64_t id, const std::string& what,
                                    const std::string& format);

}  // namespace qm::validation
