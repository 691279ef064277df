/*
 * Maps the columns of a results file to fields. A Header resolves the names once, through ALIASES,
 * into positions per field; pick and RawRow::cell then read cells by position, so rows with
 * different headers can be mixed.
 */
#include "app/clean_leads/row.h"

#include <utility>

namespace qm::clean_leads {

// Names are listed by priority: pick tries them from left to right.
const std::array<Alias, FIELD_COUNT> ALIASES = {{
    {Field::title, {"title", "name"}},
    {Field::category, {"category", "categories"}},
    {Field::address, {"address", ""}},
    {Field::website, {"website", "web_site"}},
    {Field::phone, {"phone", "phone_number"}},
    {Field::reviews, {"review_count", "reviews_count"}},
    {Field::rating, {"review_rating", "rating"}},
    {Field::place_id, {"place_id", ""}},
    {Field::cid, {"cid", "data_id"}},
    {Field::status, {"status", ""}},
    {Field::emails, {"emails", "email"}},
    {Field::complete_address, {"complete_address", ""}},
}};

Header::Header(std::vector<std::string> names) : names_(std::move(names)) {
  for (std::size_t position = 0; position < names_.size(); ++position) {
    // A repeated name keeps its last position: with "title,phone,title", "title" is found at 2.
    positions_.insert_or_assign(names_[position], position);
  }
  input_id_ = find("input_id");
  for (const Alias& alias : ALIASES) {
    for (const std::string_view column : alias.columns) {
      if (column.empty()) continue;
      if (const auto position = find(column)) {
        columns_[static_cast<std::size_t>(alias.field)].push_back(*position);
      }
    }
  }
}

std::optional<std::size_t> Header::find(std::string_view name) const {
  const auto found = positions_.find(name);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

std::span<const std::size_t> Header::columns(Field field) const {
  return columns_[static_cast<std::size_t>(field)];
}

std::optional<std::string_view> RawRow::cell(std::size_t position) const {
  // Cells beyond the header and cells a short record lacks both give nothing, so ragged rows can
  // be read without going out of range.
  if (position >= cells_.size() || position >= header_->size()) return std::nullopt;
  return cells_[position];
}

std::optional<std::string_view> RawRow::cell(std::string_view name) const {
  const auto position = header_->find(name);
  return position ? cell(*position) : std::nullopt;
}

std::string_view pick(const RawRow& row, Field field) {
  for (const std::size_t position : row.header().columns(field)) {
    // The first column with a cell decides, even when that cell is blank; a later alias is tried
    // just where the record is too short.
    if (const auto value = row.cell(position)) return text::trim(*value);
  }
  return {};
}

}  // namespace qm::clean_leads
