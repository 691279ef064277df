// A raw row of a results file, and the reading of its cells by logical field, whatever the
// column names of the file's layout.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace qm::clean_leads {

// The logical fields of a row. Each is read from the first of its columns that the row has.
enum class Field {
  title,
  category,
  address,
  website,
  phone,
  reviews,
  rating,
  place_id,
  cid,
  status,
  emails,
  complete_address,
};

inline constexpr std::size_t FIELD_COUNT = 12;

struct Alias {
  Field field;
  std::array<std::string_view, 2> columns;  // tried in order; an empty name is no column
};

// The columns of each field, in the order of Field.
extern const std::array<Alias, FIELD_COUNT> ALIASES;

// The column names of one file, with the columns of each field looked up once.
class Header {
 public:
  explicit Header(std::vector<std::string> names);

  std::size_t size() const { return names_.size(); }
  const std::vector<std::string>& names() const { return names_; }

  // The position of the column `name`; of repeated names the last counts.
  std::optional<std::size_t> find(std::string_view name) const;

  // The positions of the columns of `field` that the header has, in the order they are tried.
  std::span<const std::size_t> columns(Field field) const;

  // The position of the "input_id" column, which is read as it is, without aliases.
  std::optional<std::size_t> input_id() const { return input_id_; }

 private:
  std::vector<std::string> names_;
  text::Map<std::size_t> positions_;
  std::array<std::vector<std::size_t>, FIELD_COUNT> columns_;
  std::optional<std::size_t> input_id_;
};

// One record read against its header. Both must outlive the row; it copies nothing.
class RawRow {
 public:
  RawRow(const Header& header, std::span<const std::string_view> cells)
      : header_(&header), cells_(cells) {}

  // A record with fewer cells than the header (the missing ones are null) or with more (the
  // surplus has no column).
  bool ragged() const { return cells_.size() != header_->size(); }

  // The cell at a header position; nothing for a null cell.
  std::optional<std::string_view> cell(std::size_t position) const;

  // The cell of the column `name`; nothing when the header lacks it or the cell is null.
  std::optional<std::string_view> cell(std::string_view name) const;

  const Header& header() const { return *header_; }

 private:
  const Header* header_;
  std::span<const std::string_view> cells_;
};

// The first non-null cell among the columns of `field`, without white space at either end; empty
// when there is none. A view into the row.
std::string_view pick(const RawRow& row, Field field);

}  // namespace qm::clean_leads
