// Reading the rows of a results file (CSV with a header record).
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "app/clean_leads/row.h"

namespace qm::clean_leads {

// A results file that cannot be read, or is no UTF-8 text. The message names the file.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hands each record after the header to `visit`, read against the file's own header; a leading
// byte-order mark and blank lines are skipped, quoted cells may hold line breaks, and ragged
// records are handed on as they are. The row is valid during the call only. The file is read a
// block at a time, so it may be of any size. Throws InputError, for bytes that are no UTF-8 once
// the reading reaches them: the rows before them have been handed on by then.
void read_results(const std::filesystem::path& path,
                  const std::function<void(const RawRow&)>& visit);

}  // namespace qm::clean_leads
