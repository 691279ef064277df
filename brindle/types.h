// The records of the Brindle interface and their JSON forms.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/duration.h"
#include "common/json.h"

namespace qm::brindle {

// A point in time written as whole seconds since 1970 UTC, or null when unset.
struct UnixTime {
  std::optional<WallTime> Time;

  bool operator==(const UnixTime&) const = default;
};
json::Value ToJSON(const UnixTime& time);
// Null leaves it unset; otherwise the value must be a whole number. Throws std::invalid_argument.
UnixTime UnixTimeFromJSON(const json::Value& value);

using AttributeType = std::string;
inline const AttributeType AttributeText = "text";
inline const AttributeType AttributeList = "list";

struct Attribute {
  std::string Name;
  AttributeType Type;
  json::Value Value;  // a text for "text", an array of texts for "list"
};

struct Note {
  std::string ID;
  std::string LeadID;
  std::string Content;
  UnixTime CreatedAt;
  UnixTime UpdatedAt;
};

struct Lead {
  std::string ID;
  std::string Name;
  std::string Source;
  std::string Description;
  std::string Address;
  std::string City;
  std::string State;
  std::string Country;
  std::string PostalCode;
  std::optional<double> Latitude;
  std::optional<double> Longitude;
  std::string Phone;
  std::string Email;
  std::string Website;
  std::optional<double> Rating;
  std::optional<int> ReviewCount;
  std::string Category;
  std::vector<std::string> Tags;
  std::string SourceID;
  std::string LogoURL;
  std::vector<Attribute> Attributes;
  std::vector<Note> Notes;
  UnixTime CreatedAt;
  UnixTime UpdatedAt;
};

// A partial change: only what is present is sent.
struct UpdateLeadInput {
  std::optional<std::string> Name, Source, Description, Address, City, State, Country, PostalCode;
  std::optional<double> Latitude, Longitude;
  std::optional<std::string> Phone, Email, Website;
  std::optional<double> Rating;
  std::optional<int> ReviewCount;
  std::optional<std::string> Category;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::string> SourceID, LogoURL;
  std::optional<std::vector<Attribute>> Attributes;
};

struct ListResult {
  std::vector<Lead> Leads;
  int Count = 0;
  bool HasMore = false;
  std::string NextCursor;
};

struct BulkLeadResult {
  int Index = 0;
  std::string ID;
  UnixTime CreatedAt;
};

struct BulkLeadError {
  int Index = 0;
  std::string Message;
};

struct BulkCreateResult {
  int Total = 0;
  int Success = 0;
  int Failed = 0;
  std::vector<BulkLeadResult> Created;
  std::vector<BulkLeadError> Errors;
};

using SortOrder = std::string;
inline const SortOrder SortAscending = "asc";
inline const SortOrder SortDescending = "desc";

// Written "logic.operator.field.value", or without ".value" when the value is empty.
struct Filter {
  std::string Logic;
  std::string Operator;
  std::string Field;
  std::string Value;

  std::string String() const;
};

using ExportFormat = std::string;

json::Value ToJSON(const Lead& lead);
json::Value ToJSON(const UpdateLeadInput& input);
json::Value ToJSON(const Attribute& attribute);

// Readers of answers; they throw std::invalid_argument for a value of the wrong shape. Absent and
// null members leave the defaults.
Lead LeadFromJSON(const json::Value& value);
Note NoteFromJSON(const json::Value& value);
ListResult ListResultFromJSON(const json::Value& value);
BulkCreateResult BulkCreateResultFromJSON(const json::Value& value);

}  // namespace qm::brindle
