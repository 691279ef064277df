// Raw rows for tests, given as column names and cells.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "app/clean_leads/row.h"

namespace qm::clean_leads::test {

// Owns headers and cells; the rows it makes live as long as it does.
class Rows {
 public:
  using Cells = std::vector<std::pair<std::string, std::string>>;

  // A complete row of the given columns.
  const RawRow& add(const Cells& cells) {
    std::vector<std::string> names;
    std::vector<std::string> values;
    for (const auto& [name, value] : cells) {
      names.push_back(name);
      values.push_back(value);
    }
    return add(std::move(names), std::move(values));
  }

  // A row whose record may be shorter or longer than its header.
  const RawRow& add(std::vector<std::string> names, std::vector<std::string> values) {
    const Header& header = headers_.emplace_back(std::move(names));
    const std::vector<std::string>& owned = values_.emplace_back(std::move(values));
    views_.emplace_back(owned.begin(), owned.end());
    return rows_.emplace_back(header, views_.back());
  }

  std::vector<RawRow> list() const { return {rows_.begin(), rows_.end()}; }

 private:
  std::deque<Header> headers_;
  std::deque<std::vector<std::string>> values_;
  std::deque<std::vector<std::string_view>> views_;
  std::deque<RawRow> rows_;
};

}  // namespace qm::clean_leads::test
