/*
 * Reads a place page in two stages: scripts collect raw texts, labels and links inside the
 * browser, and the C++ below them cleans and sorts these into an Entry. The names of the fields
 * that the scripts return are the keys that EntryFromPlacePage and ReviewsFromPage look up, so
 * both sides must change together. The scrolling and waiting scripts only prepare the page for a
 * reading. ReviewsFromPage serves both the reviews read with the place and the longer list that
 * PlaceJob loads.
 */
#include "engine/listing/placepage.h"

#include <algorithm>
#include <optional>

#include "common/number.h"
#include "common/regex.h"
#include "common/text.h"
#include "common/url.h"
#include "common/utf8.h"
#include "engine/listing/placelink.h"
#include "engine/listing/selectors.h"

namespace qm::listing {

// Only outermost review elements count, as one element matching the selector may lie inside
// another. The list is queried anew at each use, so elements that the site replaces after a click
// are still found. The wait checks every 50 ms and gives up after 2000 ms, when the reviews are
// read as they stand. Texts come in page order without those of the "More" buttons.
const std::string_view REVIEWS_SCRIPT = R"(async (S) => {
  const reviews = () => Array.from(document.querySelectorAll(S.review))
    .filter((e) => !e.parentElement || !e.parentElement.closest(S.review));
  const isMore = (b) => b.matches(S.reviewMore) || b.textContent.trim() === S.reviewMoreText;
  const more = () => reviews().flatMap((e) => Array.from(e.querySelectorAll(S.reviewButtons)).filter(isMore));
  // A long review is read whole: its "More" shows the rest, which may take the site a moment.
  const pressed = more();
  pressed.forEach((b) => b.click());
  for (let waited = 0; pressed.length && more().length && waited < 2000; waited += 50) {
    await new Promise((done) => setTimeout(done, 50));
  }
  return reviews().map((e) => {
    const stars = e.querySelector(S.reviewStars);
    const walker = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
    const texts = [];
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const t = n.textContent.trim();
      // The owner's reply follows the review's own texts.
      if (t.startsWith(S.ownerReply)) break;
      const button = n.parentElement.closest(S.reviewButtons);
      if (t && !(button && isMore(button))) texts.push(t);
    }
    return { id: e.getAttribute('data-review-id') || '', author: e.getAttribute('aria-label') || '',
             stars: stars ? stars.getAttribute('aria-label') || '' : '', texts };
  });
})";

// Elements inside reviews are left out of the lookups made through all and first, so a reviewer's
// stars cannot pass for the place's. Categories, stars, review count and status must also lie in
// the header; without a title nothing does, and without a header end everything after the title
// may. An hours cell gives its aria-label if it has one, else its text. settled only reports
// whether detail rows exist; it does not wait for them.
const std::string_view PLACE_PAGE_SCRIPT = R"((S) => {
  const main = document.querySelector(S.main) || document.body;
  const inReview = (e) => e.closest(S.review) !== null;
  const label = (e) => (e && e.getAttribute('aria-label')) || '';
  const all = (sel) => Array.from(main.querySelectorAll(sel)).filter((e) => !inReview(e));
  const first = (sel, test) => all(sel).find((e) => !test || test(e)) || null;
  const reviewCount = new RegExp(S.reviewCount, 'i');
  const status = new RegExp(S.status);
  const weekday = new RegExp(S.weekday);
  const title = main.querySelector(S.title);
  // The place's own header: after its title, before its tabs and detail rows. Cards of other
  // places in the pane come later, and lend it nothing.
  const after = (a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
  const headerEnd = title
    ? Array.from(main.querySelectorAll(S.headerEnd)).find((e) => after(title, e)) || null : null;
  const inHeader = (n) => title !== null && after(title, n) && !title.contains(n) &&
    (!headerEnd || (after(n, headerEnd) && !n.contains(headerEnd)));
  let closed = '';
  const walker = document.createTreeWalker(main, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n && !closed; n = walker.nextNode()) {
    const t = n.textContent.trim();
    if (status.test(t) && inHeader(n)) closed = t;
  }
  const hours = [];
  for (const row of all(S.hoursRows)) {
    const cells = Array.from(row.children);
    if (cells.length < 2) continue;
    const day = cells[0].textContent.trim();
    if (weekday.test(day)) hours.push([day, label(cells[1]) || cells[1].textContent.trim()]);
  }
  const phone = first(S.phone);
  const thumbnail = main.querySelector(S.thumbnail) || document.querySelector(S.thumbnail);
  return {
    url: location.href,
    settled: main.querySelector(S.detailRows) !== null,
    title: title ? title.textContent : '',
    categories: all(S.category).filter(inHeader).map((e) => e.textContent),
    stars: label(first(S.stars, inHeader)),
    reviewCount: label(first(S.labelled, (e) => inHeader(e) && reviewCount.test(label(e)))),
    address: label(first(S.address)),
    phone: label(phone),
    phoneItem: phone ? phone.getAttribute('data-item-id') || '' : '',
    plusCode: label(first(S.plusCode)),
    website: (first(S.website) || {}).href || '',
    menu: (first(S.menu) || {}).href || '',
    actions: all(S.actions).map((e) => ({ href: e.href || '', label: label(e) || e.textContent })),
    status: closed,
    hours,
    price: label(first(S.price)),
    thumbnail: thumbnail ? thumbnail.src || '' : '',
  };
})";

// Climbs from the last review to the nearest ancestor that overflows and may scroll, and moves
// that to its bottom. The result is the number of reviews before new ones load, which
// MORE_REVIEWS_SCRIPT needs as n; -1 means that there is nothing to scroll.
const std::string_view SCROLL_REVIEWS_SCRIPT = R"(({S}) => {
  const reviews = document.querySelectorAll(S.review);
  if (!reviews.length) return -1;
  let box = reviews[reviews.length - 1].parentElement;
  const scrolls = (e) => e.scrollHeight > e.clientHeight && /(auto|scroll)/.test(getComputedStyle(e).overflowY);
  while (box && !scrolls(box)) box = box.parentElement;
  if (!box) return -1;
  box.scrollTop = box.scrollHeight;
  return reviews.length;
})";

// One call to the page for both, as most pages have settled by the time that they are read.
const std::string PLACE_AND_REVIEWS_SCRIPT =
    "async (S) => { const place = (" + std::string(PLACE_PAGE_SCRIPT) +
    ")(S); place.reviews = await (" + std::string(REVIEWS_SCRIPT) + ")(S); return place; }";

// Meant to be called again and again. Detail rows settle the pane at once; without them its
// element count and text length must stay the same for quiet milliseconds. A change from
// "120:3400" to "121:3400" restarts the time, and the first call without rows always gives false,
// as it has nothing to compare with.
const std::string_view PLACE_SETTLED_SCRIPT = R"(({S, quiet}) => {
  const main = document.querySelector(S.main);
  if (!main || !main.querySelector(S.title)) return false;
  if (main.querySelector(S.detailRows)) return true;
  // Kept on the pane itself, so that a pane drawn anew starts its quiet time again.
  const shape = main.getElementsByTagName('*').length + ':' + main.textContent.length;
  const key = Symbol.for('settle');
  const seen = main[key];
  const now = performance.now();
  if (!seen || seen.shape !== shape) {
    main[key] = { shape, since: now };
    return false;
  }
  return now - seen.since >= quiet;
})";

const std::string_view MORE_REVIEWS_SCRIPT =
    R"(({S, n}) => document.querySelectorAll(S.review).length > n)";

namespace {

// Takes a decimal comma as well as a point, so "4,5 stars" is read; rating turns the comma into a
// point before parsing.
const Regex STARS(R"(([0-9]+(?:[.,][0-9]+)?)\s*stars?)");
const Regex FIRST_NUMBER(R"([0-9][0-9,.]*)");
const Regex REVIEW_WHEN{std::string(SELECTORS.ReviewWhenPattern)};
const Regex ORDER{"(?i)" + std::string(SELECTORS.OrderPattern)};

// Private-use code points, where icon fonts keep their pictures, and two invisible ones: the byte
// order mark and the zero-width space.
bool isGlyph(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFF) || c == 0xFEFF ||
         c == 0x200B;
}

std::string textOf(const json::Value& raw, std::string_view key) {
  return json::to_text(json::member(raw, key));
}

// "Address: 1 Main St " → "1 Main St".
std::string afterPrefix(std::string_view label) {
  const text::Cut cut = text::cut(label, ": ");
  return CleanText(cut.found ? cut.after : cut.before);
}

std::optional<double> rating(std::string_view label) {
  const std::optional<Match> match = STARS.search(label);
  if (!match) return std::nullopt;
  return number::parse_real(text::replace_all((*match)[1], ",", "."));
}

// Separators are dropped, not interpreted: "1,234 reviews" and "1.234 reviews" both give 1234. A
// label without a number gives 0.
int countIn(std::string_view label) {
  const std::optional<Match> match = FIRST_NUMBER.search(label);
  if (!match) return 0;
  std::string digits;
  for (const char c : (*match)[0]) {
    if (text::is_ascii_digit(c)) digits += c;
  }
  return static_cast<int>(number::parse_saturated(digits).value_or(0));
}

}  // namespace

std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : utf8::CodePoints(text)) {
    if (!isGlyph(c)) utf8::append(out, c);
  }
  // Spaces are collapsed last because a removed glyph can leave the spaces on its two sides next
  // to each other.
  return text::collapse_spaces(out);
}

// A link is unwrapped only if its path is exactly the redirect path and the parameter is present.
// Any other link comes back trimmed but otherwise unchanged, so this can be called on direct links
// too.
std::string UnwrapLink(std::string_view link) {
  const std::optional<url::Parts> parts = url::split(link);
  if (!parts || parts->path != SELECTORS.WrappedLinkPath) return std::string(text::trim(link));
  const std::optional<std::string> target =
      url::first_value(url::parse_query(parts->query), SELECTORS.WrappedLinkParameter);
  return target ? url::unescape_form(*target) : std::string(text::trim(link));
}

std::vector<Review> ReviewsFromPage(const json::Value& rawReviews) {
  std::vector<Review> reviews;
  text::Set seen;
  for (const json::Value& raw : json::elements(rawReviews)) {
    const std::string id = textOf(raw, "id");
    // A review without an id cannot be recognised as a repeat, so it is kept.
    if (!id.empty() && !seen.insert(id).second) continue;
    Review review;
    review.Name = CleanText(textOf(raw, "author"));
    // The cast drops a fraction, and a label without stars gives 0.
    review.Rating = static_cast<int>(rating(textOf(raw, "stars")).value_or(0));
    for (const json::Value& piece : json::elements(json::member(raw, "texts"))) {
      const std::string text = CleanText(json::to_text(piece));
      if (text.empty() || text == review.Name) continue;
      // The first matching text under 40 bytes becomes the time. The limit keeps a long review
      // that mentions a time from being taken for it.
      if (review.When.empty() && REVIEW_WHEN.found_in(text) && text.size() < 40) {
        review.When = text;
      } else if (text.size() > review.Description.size()) {
        // The longest remaining text wins, and the earlier of two equally long ones stays: "Fast"
        // gives way to "Fast and tidy".
        review.Description = text;
      }
    }
    reviews.push_back(std::move(review));
  }
  return reviews;
}

Entry EntryFromPlacePage(const json::Value& raw, std::string_view link) {
  Entry entry;
  // Link stays the one that the search found, even if the page now has another address, because
  // FoundByKey derives the search's key from it.
  entry.Link = std::string(link);
  entry.Title = CleanText(textOf(raw, "title"));
  for (const json::Value& category : json::elements(json::member(raw, "categories"))) {
    std::string name = CleanText(json::to_text(category));
    // Names are compared after cleaning, so two that differ only in glyphs or spacing count as
    // one. The first in page order becomes Category.
    if (!name.empty() && std::ranges::find(entry.Categories, name) == entry.Categories.end()) {
      entry.Categories.push_back(std::move(name));
    }
  }
  if (!entry.Categories.empty()) entry.Category = entry.Categories.front();
  entry.ReviewRating = rating(textOf(raw, "stars")).value_or(0);
  entry.ReviewCount = countIn(textOf(raw, "reviewCount"));
  entry.Address = afterPrefix(textOf(raw, "address"));
  entry.Phone = afterPrefix(textOf(raw, "phone"));
  // Without a usable label the number comes from the item id: "phone:tel:555" gives "555".
  if (entry.Phone.empty()) {
    const std::string phoneItem = textOf(raw, "phoneItem");
    const text::Cut item = text::cut(phoneItem, "tel:");
    if (item.found) entry.Phone = std::string(item.after);
  }
  entry.PlusCode = afterPrefix(textOf(raw, "plusCode"));
  entry.WebSite = UnwrapLink(textOf(raw, "website"));
  if (const std::string menu = textOf(raw, "menu"); !menu.empty()) {
    entry.Menu = {UnwrapLink(menu), ""};
  }
  for (const json::Value& action : json::elements(json::member(raw, "actions"))) {
    LinkSource target{UnwrapLink(textOf(action, "href")), CleanText(textOf(action, "label"))};
    // An action without an address is dropped. The label decides between the rest: those that
    // match ORDER go to OrderOnline, all others to Reservations.
    if (target.Link.empty()) continue;
    (ORDER.found_in(target.Source) ? entry.OrderOnline : entry.Reservations)
        .push_back(std::move(target));
  }
  entry.Status = CleanText(textOf(raw, "status"));
  for (const json::Value& row : json::elements(json::member(raw, "hours"))) {
    const json::Array& cells = json::elements(row);
    if (cells.size() < 2) continue;
    // The day gets its entry even if no time follows, and a second row for the same day adds to
    // the first. "8 AM–12 PM, 1–5 PM" becomes two times.
    std::vector<std::string>& times = entry.OpenHours[CleanText(json::to_text(cells[0]))];
    const std::string hours = json::to_text(cells[1]);
    for (const std::string_view piece : text::split(hours, ",")) {
      if (std::string time = CleanText(piece); !time.empty()) times.push_back(std::move(time));
    }
  }
  const std::string price = CleanText(textOf(raw, "price"));
  // price has had its spaces cleaned, so the prefix is trimmed before it is looked for; the outer
  // CleanText removes the space left before the amount.
  entry.PriceRange = CleanText(text::cut(price, text::trim(SELECTORS.PricePrefix)).after);
  entry.Thumbnail = textOf(raw, "thumbnail");
  entry.UserReviews = ReviewsFromPage(json::member(raw, "reviews"));

  // Identifiers from the link come first, and the page's own address only fills what the link
  // lacks.
  PlaceLink place = ParsePlaceLink(link);
  const PlaceLink page = ParsePlaceLink(textOf(raw, "url"));
  // Cid is the second half of DataID in decimal, so the two are replaced together and cannot come
  // from different places.
  if (place.DataID.empty()) place.DataID = page.DataID, place.Cid = page.Cid;
  if (place.PlaceID.empty()) place.PlaceID = page.PlaceID;
  // Coordinates are replaced as a pair, even if the link had one of them; mixing two sources could
  // give a point that neither names.
  if (!place.Latitude || !place.Longitude)
    place.Latitude = page.Latitude, place.Longitude = page.Longitude;
  entry.DataID = place.DataID;
  entry.Cid = place.Cid;
  entry.PlaceID = place.PlaceID;
  // 0 stands for an unknown coordinate, so a reader of Entry cannot tell it from a real 0.
  entry.Latitude = place.Latitude.value_or(0);
  entry.Longtitude = place.Longitude.value_or(0);
  // The name in the link is the last resort; PlaceJob refuses the page if the title is still empty
  // after this.
  if (entry.Title.empty()) entry.Title = place.Name;
  return entry;
}

}  // namespace qm::listing
