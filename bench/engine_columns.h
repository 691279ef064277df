// The header of the results files that the benchmarks make up: 36 columns as an engine writes
// them, in an order of its own, so that readers find their columns by name.
#pragma once

#include <array>
#include <string_view>

namespace qm::bench {

// The order is binding for whoever writes rows under this header by position, as the cleaning
// benchmark does: "status" is the 17th name, so the 17th field of a record must be the status. A
// column added, removed or moved here needs the same change in those writers. The array's size is
// written out: a name too many does not compile, but a name too few does and leaves an empty name
// at the end, so the 36 must change along with the list. The names point at string literals and
// stay valid for the whole run.
inline constexpr std::array<std::string_view, 36> COLUMNS = {"input_id",
                                                             "link",
                                                             "title",
                                                             "category",
                                                             "address",
                                                             "open_hours",
                                                             "popular_times",
                                                             "website",
                                                             "phone",
                                                             "plus_code",
                                                             "review_count",
                                                             "review_rating",
                                                             "reviews_per_rating",
                                                             "latitude",
                                                             "longitude",
                                                             "cid",
                                                             "status",
                                                             "descriptions",
                                                             "reviews_link",
                                                             "thumbnail",
                                                             "timezone",
                                                             "price_range",
                                                             "data_id",
                                                             "images",
                                                             "reservations",
                                                             "order_online",
                                                             "menu",
                                                             "owner",
                                                             "complete_address",
                                                             "about",
                                                             "user_reviews",
                                                             "user_reviews_extended",
                                                             "emails",
                                                             "place_id",
                                                             "categories",
                                                             "credit_cards"};

}  // namespace qm::bench
