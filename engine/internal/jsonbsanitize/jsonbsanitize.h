// Removes NUL characters from a place record, which PostgreSQL's jsonb cannot hold.
#pragma once

#include <string>

#include "engine/listing/entry.h"

namespace qm::jsonbsanitize {

// Removes every NUL byte of the text in place.
void StripNUL(std::string& text);

// Cleans every text of the record, in every list, map and nested record; an absent record is
// left alone.
void StripNULFromEntry(listing::Entry* entry);

}  // namespace qm::jsonbsanitize
