// The relevance data, written to be read and edited here. Patterns are raw strings: what stands
// between R"( and )" is the pattern exactly.
#include "app/server/labels/tables.h"

#include <span>

#include "common/utf8.h"

namespace qm::labels {
namespace {

// Categories as Maps writes them; they are looked up in lower case.
constexpr std::string_view UNRELATED_NAMES[] = {
    "Restaurant",
    "Cafe",
    "Coffee shop",
    "Bar",
    "Cocktail bar",
    "Pub",
    "Night club",
    "Bakery",
    "Cake shop",
    "Donut shop",
    "Ice cream shop",
    "Juice shop",
    "Candy store",
    "Confectionery store",
    "Diner",
    "Deli",
    "Grill",
    "Steak house",
    "Caterer",
    "Mobile caterer",
    "Sandwich shop",
    "Butcher shop",
    "Food manufacturer",
    "Food producer",
    "Condiments supplier",
    "Hotel",
    "Motel",
    "Resort hotel",
    "Extended stay hotel",
    "Inn",
    "Bed & breakfast",
    "Indoor lodging",
    "Homestay",
    "Cabin rental agency",
    "Retreat center",
    "Church",
    "Baptist church",
    "Pentecostal church",
    "Non-denominational church",
    "Catholic church",
    "Methodist church",
    "Place of worship",
    "High school",
    "Middle school",
    "Elementary school",
    "Charter school",
    "Private school",
    "School",
    "Technical school",
    "Vocational school",
    "College",
    "Community college",
    "University",
    "Public university",
    "Hospital",
    "Psychiatric hospital",
    "Medical Center",
    "Medical clinic",
    "Doctor",
    "Internist",
    "Nurse practitioner",
    "Dentist",
    "Pharmacy",
    "Home health care service",
    "Nursing home",
    "Retirement home",
    "Bank",
    "Credit union",
    "Loan agency",
    "Mortgage lender",
    "Insurance agency",
    "Auto insurance agency",
    "Lawyer",
    "Legal services",
    "Accountant",
    "City government office",
    "City or town hall",
    "County court",
    "District court",
    "Post office",
    "Prison",
    "Military base",
    "Air force base",
    "Museum",
    "Park",
    "State park",
    "Garden",
    "Historical landmark",
    "Historical place",
    "Event venue",
    "Wedding venue",
    "Ballroom",
    "Arena",
    "Performing arts theater",
    "Movie theater",
    "Community center",
    "Youth club",
    "Hair salon",
    "Barber shop",
    "Nail salon",
    "Gas station",
    "Truck stop",
    "Grocery store",
    "Supermarket",
    "Convenience store",
    "Dollar store",
    "Discount store",
    "Department store",
    "General store",
    "Gift shop",
    "Gift basket store",
    "Florist",
    "Flower designer",
    "Boutique",
    "Clothing store",
    "Thrift store",
    "Consignment shop",
    "Flea market",
    "Craft store",
    "Fabric store",
    "Scrapbooking store",
    "Pottery store",
    "Photo shop",
    "Shopping mall",
    "Auto repair shop",
    "Auto parts store",
    "Auto glass shop",
    "Auto upholsterer",
    "Auto wrecker",
    "Car dealer",
    "Car detailing service",
    "Truck repair shop",
    "Truck accessories store",
    "RV dealer",
    "RV repair shop",
    "Boat repair shop",
    "Boat rental service",
    "Marina",
    "Funeral home",
    "Farm",
    "Poultry farm",
    "Vineyard",
    "Trucking company",
    "Railroad company",
    "Shipyard",
    "Apartment building",
    "Apartment complex",
    "Gated community",
    "Housing complex",
    "Software company",
    "Website designer",
    "Internet marketing service",
    "Corporate office",
    "Antique store",
    "Non-profit organization",
    "Association / Organization",
    "Social services organization",
    "Marketing consultant",
    "Advertising agency",
    "Real estate rental agency",
    "Apartment rental agency",
    "Storage facility",
    "Government office",
    "Local government office",
    "State government office",
    "Federal government office",
    "Police department",
    "Fire station",
    "Public library",
    "Library",
    "Cemetery",
    "Courthouse",
    "Wellness center",
    "Day care center",
    "Child care agency",
    "Observation deck",
    "Tourist attraction",
    "Scenic spot",
    "Ski resort",
    "Campground",
    "RV park",
    "Lodge",
    "Real estate agency",
    "Real estate agent",
    "Swimming pool",
    "Public swimming pool",
    "Outdoor swimming pool",
    "Indoor swimming pool",
    "Fitness center",
    "Gym",
    "Health spa",
    "Car wash",
    "Self service car wash",
    "Christmas tree farm",
    "Animal hospital",
    "Community health center",
    "Electric utility company",
    "Takeaway",
    "Fast food restaurant",
    "Guest house",
    "Estate agent",
    "Solicitor",
    "Chemist",
    "Newsagent",
    "Off licence",
    "Primary school",
    "Secondary school",
    "Nursery school",
    "Hairdresser",
    "Beauty salon",
    "Bottle shop",
    "Social club",
    "Sports club",
    "Working men's club",
    "Church of England church",
    "Dental clinic",
    "GP surgery",
    "Doctors' surgery",
    "Veterinary care",
    "Tea room",
    "Fish and chip shop",
    "Pizza takeaway",
    "Indian restaurant",
    "Charity",
    "Council",
    "Town council",
    "Local council",
    "Community health centre",
    "Leisure centre",
    "Sports centre",
};

// Words that count as related to one another, a group a text; some are French, Spanish or German.
constexpr std::string_view RELATED_WORDS[] = {
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): a group runs over several lines.
    "lawyer attorney law legal solicitor barrister notary paralegal divorce injury accident "
    "criminal immigration litigation avocat abogado anwalt rechtsanwalt advokat notaire notario",
    "dentist dental orthodont teeth tooth implant dentiste dentista zahnarzt",
    "doctor physician medical wellness clinic doctor urgent pediatric dermatolog chiropract "
    "physio therapist therapy surgeon optician optometr eye medecin docteur medico medicina arzt "
    "clinique clinica klinik",
    "accountant accounting cpa tax bookkeep payroll comptable contador contable steuerberater "
    "contabilidad",
    "daycare day care childcare child nursery preschool kindergarten school tutor tutoring "
    "garderie guarderia",
    "mechanic auto automotive car vehicle tire tyre garage motor oil brake transmission muffler "
    "wrecker towing detailing mecanicien mecanico mecanica taller werkstatt automobile automovil",
    "web website design designer seo marketing digital software developer internet advertising "
    "branding graphic",
    "hairdresser hair barber stylist salon beauty nail lash brow cosmetic coiffeur coiffure "
    "peluqueria peluquero friseur barbier barberia",
    "realtor real estate agent property broker rental landlord immobilier inmobiliaria "
    "immobilien courtier agente",
    "insurance broker agency assurance seguros versicherung",
    "mortgage loan lender finance financial bank credit",
    "gym fitness yoga pilates trainer wellness spa massage health",
    "florist flower wedding event planner venue catering fleuriste floristeria blumen",
    "photographer photography photo video studio",
    "storage warehouse moving mover",
    "vet veterinar pet animal groomer grooming kennel",
    "funeral cremation mortuary",
    "pharmacy chemist drugstore pharmacie farmacia apotheke",
    "church ministry worship",
    "hotel motel lodging inn hostel guesthouse",
    "restaurant cafe coffee bakery catering food diner bar pub boulangerie patisserie panaderia "
    "backerei",
    "freight logistics trucking transport shipping hauling cargo courier delivery shipyard "
    "carrier",
    "farm agriculture agricultural ranch orchard crop vineyard winery wine horse equine stable "
    "boarding livestock",
    "martial karate judo taekwondo boxing jiu dance sports athletic club",
    "bridal bride dress tailor alterations clothing apparel fashion boutique vintage thrift "
    "consignment resale",
    "windshield glass auto",
    "yacht boat sailing charter marina rental",
    "senior seniors assisted retirement nursing elder eldercare memory hospice",
    "antique antiques estate sale auction collectible collectibles vintage",
    "nonprofit non profit charity foundation",
    "cooking music art arts lesson lessons class classes school academy instructor craft crafts",
    "fabric quilting sewing upholstery craft",
    "party rental event dj entertainment night club",
    "meal prep catering caterer",
};

// Generic builder categories, each matching a whole category. The narrow form is for trades that
// a handyman or a carpenter does not do.
constexpr std::string_view GEN_ALL =
    R"(^(?:general contractor|construction company|contractors?|remodel+ers?|building firm|builders?|home builder|custom home builder|handyman.*|carpenter|joiner|interior construction contractor|home and construction|design.?build(?: contractor)?|home improvement)$)";
// The narrow form leaves out home builders, handymen, carpenters, joiners, interior contractors
// and home improvement. The anchors make it match the whole category: "home builder" fails
// although it contains "builder". `remodel+ers?` takes both "remodeler" and "remodeller", and
// `design.?build` allows at most one character between the words, so "design-build" fits and
// "design & build" does not. With this form a roofer niche accepts "general contractor" without a
// company name, but "handyman" needs a name that fits roofing.
constexpr std::string_view GEN_BUILD =
    R"(^(?:general contractor|construction company|contractors?|remodel+ers?|building firm|builders?|design.?build(?: contractor)?)$)";

// The written form of a `Trade`: plain views of string literals, so that the table can be
// `constexpr` and the patterns are compiled later by `compiled`. The rows name their fields, and
// C++20 wants those names in the order declared here, so moving a field means reordering the rows
// that set it.
struct TradeRow {
  // Apart from generic ones, the patterns are mostly unanchored and are searched for inside a
  // text, so a short stem needs `\b` or a lookaround where it could turn up in another word.
  // Painting's `niche_re`, for example, takes "house painting" but neither "paintball" nor "auto
  // paint". `category_re`, `shop_ok_re` and `generic_re` are tried on the folded category, and
  // `name_re` on the company name. A field that a row omits is an empty view.
  std::string_view trade, niche_re, category_re, name_re, shop_ok_re, generic_re;
};

// One row a trade; an empty `shop_ok_re` or `generic_re` accepts nothing.
constexpr TradeRow TRADE_ROWS[] = {
    {.trade = "kitchen",
     .niche_re = R"(kitchen|\bbath(?:room)?s?\b|remodel|renovat|cabinet|counter ?top|worktop)",
     .category_re =
         R"(kitchen|bathroom|remodel|renovat|refurbish|cabinet|counter ?top|worktop|granite|marble|quartz|stone cutter|millwork|showroom|fitted furniture)",
     .name_re =
         R"(kitchen|\bbath|remodel|renovat|cabinet|counter ?top|worktop|granite|quartz|marble|home improvement|refurb|design ?build)",
     .shop_ok_re =
         R"(kitchen|cabinet|counter ?top|worktop|granite|marble|quartz|millwork|^showroom$|fitted)",
     .generic_re = GEN_ALL},
    {.trade = "roofing",
     .niche_re = R"(\broof)",
     .category_re = R"(\broof|skylight|shingle)",
     .name_re = R"(\broof|shingle|slate|thatch|exteriors?\b|storm)",
     .generic_re = GEN_BUILD},
    {.trade = "hvac",
     .niche_re =
         R"(hvac|heating|\bheat\b|air ?condition|\ba/?c\b|furnace|boiler|heat pump|cooling|refrigerat|ventilat|\bducts?\b)",
     .category_re =
         R"(hvac|heating|air condition|furnace|boiler|heat pump|ventilat|refrigeration|cooling|mechanical contractor|gas engineer)",
     .name_re =
         R"(hvac|heating|\bheat\b|air cond|\ba/?c\b|\bair\b(?! ?(?:force|port|bnb))|cooling|furnace|boiler|mechanical|refrigerat|climate|comfort|\bducts?\b|ventilat)"},
    {.trade = "plumbing",
     .niche_re = R"(plumb|drain|sewer|rooter|water heater|gas ?fit)",
     .category_re =
         R"(plumb|drain|sewer|water heater|gas engineer|gasfitter|gas install|rooter|leak detect|pipe)",
     .name_re = R"(plumb|drain|sewer|rooter|\bpipe|leak|water heater|hot water|gas ?fit)"},
    {.trade = "deck",
     .niche_re =
         R"(\bdecks?\b|decking|patio|pergola|porch|gazebo|sunroom|railing|veranda|outdoor living)",
     .category_re =
         R"((?<!observation )\bdecks?\b|decking|pergola|patio|porch|gazebo|sunroom|railing|veranda|outdoor living)",
     .name_re =
         R"(\bdecks?\b|decking|porch|patio|pergola|gazebo|sunroom|screen ?room|railing|outdoor living|veranda|balcon)",
     .shop_ok_re = R"(deck|patio|pergola|sunroom|porch)",
     .generic_re = GEN_ALL},
    {.trade = "landscaping",
     .niche_re =
         R"(landscap|lawn|garden(?:ing|ers?)?\b(?! ?(?:cent|stor|shop|suppl))|\byard ?(?:work|care|maint|clean)|hardscap|\bmow|grounds)",
     .category_re =
         R"(landscap|lawn care|lawn service|lawn mowing|gardener|garden design|hardscap|grounds (?:keep|maint))",
     .name_re =
         R"(landscap|lawn|\byard|gardening|gardeners?\b|garden (?:services?|design|maint|care|fixers?)|gardenscap|(?<!interior)(?<!e)scap(?:e|es|ing)\b|grounds ?(?:keep|maint|care)|hardscap|\bmow|outdoor (?:services?|living))"},
    {.trade = "tree",
     .niche_re = R"(\btrees?\b|arborist|stump)",
     .category_re = R"(tree service|arborist|tree surgeon|stump)",
     .name_re = R"(\btrees?\b|arbor|stump|limb)"},
    {.trade = "fence",
     .niche_re = R"(fenc)",
     .category_re = R"(fenc)",
     .name_re = R"(fenc|\bgates?\b)"},
    {.trade = "painting",
     .niche_re = R"((?<!auto )(?<!car )paint(?!ball)|decorator)",
     .category_re = R"(painter|painting|decorator)",
     .name_re = R"(paint|decorat|coating)"},
    {.trade = "electrical",
     .niche_re = R"(electric)",
     .category_re =
         R"(electrician|electrical (?:installation|contractor|repair|engineer)|lighting contractor)",
     .name_re = R"(electric|\belec\b|wiring|sparky)"},
    {.trade = "concrete",
     .niche_re =
         R"(concrete|masonry|\bmason\b|paving|\bpavers?\b|asphalt|driveway|brick|stonework|stucco)",
     .category_re =
         R"(concrete contractor|masonry|\bmason\b|bricklayer|paving|asphalt|stonework|stucco|driveway)",
     .name_re = R"(concrete|mason|brick|\bpav|asphalt|stonework|driveway|stucco|cement)"},
    {.trade = "flooring",
     .niche_re = R"(floor|\btil(?:e|es|ing|er)\b|carpet install|hardwood|epoxy)",
     .category_re = R"(floor|tile contractor|\btiler\b|carpet install)",
     .name_re = R"(floor|\btil(?:e|es|ing)\b|carpet|hardwood|epoxy|vinyl|laminate)",
     .shop_ok_re = R"(floor|tile|carpet)"},
    {.trade = "pool",
     .niche_re = R"(\bpools?\b|hot tub)",
     .category_re =
         R"(swimming pool (?:contractor|repair)|pool cleaning|pool service|pool builder|hot tub repair)",
     .name_re = R"(\bpools?\b|\bspas?\b|hot tub|aqua)"},
    {.trade = "pressure washing",
     .niche_re = R"(pressure wash|power wash|soft wash|exterior clean)",
     .category_re = R"(pressure wash|power wash|soft wash|exterior cleaning|roof cleaning)",
     .name_re = R"(pressure|power ?wash|soft ?wash|exterior clean)"},
    {.trade = "gutters",
     .niche_re = R"(gutter)",
     .category_re = R"(gutter)",
     .name_re = R"(gutter|seamless)"},
    {.trade = "siding",
     .niche_re = R"(siding|cladding)",
     .category_re = R"(siding|cladding)",
     .name_re = R"(siding|cladding|exteriors?\b)"},
    {.trade = "windows",
     .niche_re = R"(window|glazing|glazier|(?<!garage )\bdoors?\b)",
     .category_re =
         R"(window installation|window installer|window repair|glazier|glazing|door installation)",
     .name_re = R"(window|glass|glazing|\bdoors?\b)",
     .shop_ok_re = R"(window|\bdoor)"},
    {.trade = "garage doors",
     .niche_re = R"(garage door)",
     .category_re = R"(garage door)",
     .name_re = R"(garage doors?|overhead doors?|\bdoor (?:repair|service|install))",
     .shop_ok_re = R"(garage door)"},
    {.trade = "solar",
     .niche_re = R"(solar)",
     .category_re = R"(solar)",
     .name_re = R"(solar|\bsun|photovolt|\bpv\b)",
     .shop_ok_re = R"(solar)"},
    {.trade = "insulation",
     .niche_re = R"(insulat|spray foam)",
     .category_re = R"(insulation|spray foam)",
     .name_re = R"(insulat|spray ?foam|attic)"},
    {.trade = "pest control",
     .niche_re = R"(\bpest|extermin|termite|rodent|bed ?bug|wildlife removal)",
     .category_re =
         R"(pest control|exterminator|termite|wildlife (?:removal|control)|animal control)",
     .name_re = R"(pest|extermin|termite|\bbugs?\b|rodent|critter|wildlife)"},
    {.trade = "cleaning",
     .niche_re =
         R"((?:house|home|maid|residential|commercial|office|deep|move.?out|end of tenancy) ?clean|\bmaids?\b|janitor)",
     .category_re =
         R"(house cleaning|cleaning service|\bmaid|janitorial|^cleaners$|commercial cleaning)",
     .name_re = R"(clean|\bmaids?\b|janitor|sparkl|tidy)"},
    {.trade = "carpet cleaning",
     .niche_re = R"((?:carpet|upholstery|rug) clean)",
     .category_re = R"(carpet cleaning|upholstery cleaning|rug cleaning)",
     .name_re = R"(carpet|\brugs?\b|upholster|steam|clean)"},
    {.trade = "junk removal",
     .niche_re = R"(\bjunk|rubbish|trash removal|hauling)",
     .category_re = R"(\bjunk|rubbish|dumpster|hauling)",
     .name_re = R"(junk|haul|trash|rubbish|dump)"},
    {.trade = "moving",
     .niche_re = R"(\bmovers?\b|\bmoving\b|removalist|relocation)",
     .category_re = R"(\bmoving\b|\bmovers?\b|removalist|removal company|relocation)",
     .name_re = R"(\bmov|removal|relocat|van lines|haul)"},
    {.trade = "irrigation",
     .niche_re = R"(irrigation|sprinkler)",
     .category_re = R"(sprinkler|irrigation)",
     .name_re = R"(irrigat|sprinkler)"},
    {.trade = "waterproofing",
     .niche_re =
         R"(waterproof|foundation repair|crawl ?space|(?:wet|leaky) basement|basement (?:waterproof|leak|repair|seal))",
     .category_re = R"(waterproof|foundation|basement|crawl ?space)",
     .name_re = R"(waterproof|foundation|basement|crawl|\bdry)"},
    {.trade = "restoration",
     .niche_re = R"(water damage|fire damage|\bmou?ld\b|restoration)",
     .category_re = R"(water damage|fire damage|\bmou?ld|restoration service|remediation)",
     .name_re = R"(restor|\bdry|water damage|\bmou?ld|remediat|servpro|puroclean)"},
    {.trade = "drywall",
     .niche_re = R"(dry ?wall|plaster)",
     .category_re = R"(dry ?wall|plaster)",
     .name_re = R"(dry ?wall|plaster)"},
    {.trade = "appliance repair",
     .niche_re = R"(appliance)",
     .category_re = R"(appliance repair)",
     .name_re = R"(appliance)"},
    {.trade = "locksmith",
     .niche_re = R"(locksmith)",
     .category_re = R"(locksmith)",
     .name_re = R"(\block)"},
    {.trade = "septic",
     .niche_re = R"(septic)",
     .category_re = R"(septic)",
     .name_re = R"(septic|sewer|drain)"},
    {.trade = "handyman",
     .niche_re = R"(handy ?(?:man|men|woman|person)|odd jobs?|home repairs?)",
     .category_re = R"(handy|home repair|property maintenance|odd job)",
     .name_re = R"(handy|home repair|\bfix|maintenance|repairs?\b|odd jobs?)",
     .generic_re = GEN_ALL},
    {.trade = "chimney",
     .niche_re = R"(chimney|fireplace)",
     .category_re = R"(chimney|fireplace)",
     .name_re = R"(chimney|fireplace|hearth|sweep|stove)",
     .shop_ok_re = R"(fireplace|stove)"},
};

// Lowering happens here so that the list can keep the spelling of Maps. Lookup is by the whole
// name, so "dentist" does not cover "pediatric dentist". The key is a folded category, from which
// bracketed parts are gone; an entry written with brackets would therefore not be found. A name
// listed twice changes no answer.
text::Set lowered(std::span<const std::string_view> names) {
  text::Set set;
  for (const std::string_view name : names) set.insert(text::lower(name));
  return set;
}

// Keeps the first four characters of each word in place of a real stemmer: "photographer",
// "photography" and "photo" all become "phot", while "dj" and "spa" are short enough to stay
// whole. A word must be cut the same way before it is looked up, since the set holds "lawy" and
// not "lawyer".
text::Set prefixes(std::string_view group) {
  text::Set set;
  for (const std::string_view word : text::words(group)) set.emplace(utf8::head(word, 4));
  return set;
}

// The groups stay separate sets, in table order, because being related means standing in the same
// group. "agent" and "agency" both become "agen", which puts that prefix in the real estate group
// and in the insurance group; a merged set would make every listed word related to every other.
std::vector<text::Set> prefix_sets(std::span<const std::string_view> groups) {
  std::vector<text::Set> sets;
  for (const std::string_view group : groups) sets.push_back(prefixes(group));
  return sets;
}

// An empty regular expression matches at the start of any text, so compiling a missing pattern
// would accept everything instead of nothing. Plumbing has no `shop_ok_re`: with an empty pattern
// there, "plumbing supply store" would count as related without a look at the company name. The
// absent value makes the optional form of `any_finds` skip the trade.
std::optional<Regex> unless_empty(std::string_view pattern) {
  if (pattern.empty()) return std::nullopt;
  return Regex(pattern);
}

// Compiles the rows one for one and in their order, so that matching later does no pattern
// compilation for trades. The niche, category and name patterns do not pass through
// `unless_empty`, so each row has to fill them: an empty `category_re` would accept any category
// that gets as far as that test.
std::vector<Trade> compiled(std::span<const TradeRow> rows) {
  std::vector<Trade> trades;
  for (const TradeRow& row : rows) {
    // These values are given by position and must follow the field order of `Trade`. Three
    // neighbours are all `Regex` and the last two are both optional, so a swap within either group
    // compiles without complaint and changes the answers.
    trades.push_back({row.trade, Regex(row.niche_re), Regex(row.category_re), Regex(row.name_re),
                      unless_empty(row.shop_ok_re), unless_empty(row.generic_re)});
  }
  return trades;
}

}  // namespace

// Membership decides two things in `is_unrelated`: the category is foreign whatever the shop,
// category and generic patterns say, and a fitting company name rescues it unless `NO_RESCUE`
// matches. "Real estate agency" with "Leak Detection Realty" is rescued for a plumber through
// "leak"; "Restaurant" with "Rooter Grill" is not, although "rooter" fits. Listing a shop category
// here also takes it away from `shop_ok_re`, which is tried later. A niche without trades does not
// reach this test.
const text::Set UNRELATED_CATEGORIES = lowered(UNRELATED_NAMES);

// These entries do not go through `lowered`, so they must be typed in lower case to equal a
// lowered category. Each of them also stands in `UNRELATED_NAMES`, but the two lists are not
// linked, and an edit to one has to be repeated in the other to keep that so. None of them matches
// `NO_RESCUE`.
const text::Set OFFICE_CATEGORIES = {
    "advertising agency",   "association / organization", "corporate office",
    "marketing consultant", "non-profit organization",    "real estate rental agency",
    "software company",     "storage facility",
};

// The punctuation of `RELATED_WORDS` shapes these sets. Neighbouring literals without a comma are
// joined into one, so a dropped comma fuses two groups and relates their words. Within a group the
// blank before the closing quote matters as well: without it "accident" and "criminal" would
// become a single word, cut to "acci", and "crim" would be lost.
const std::vector<text::Set> REL = prefix_sets(RELATED_WORDS);

// The boundaries make the listed words match whole, which is why "supplies" stands beside
// "supply", and why "lumber" is not found in "plumber" here, unlike in `SUPPLY_NAME`. The garden
// and home centres stand outside the bounded group. `is_unrelated` also tries the pattern on the
// niche: "flooring store" is itself a shop, so "vinyl flooring supplier" is related through the
// shared word, whereas for "painter" the category "paint supplier" needs a company name that shows
// service work.
const Regex SHOP_CAT(
    R"(\b(store|shop|supplier|supply|supplies|wholesaler|wholesale|manufacturer|dealer|distributor|outlet|warehouse|showroom|retailer|lumber|hardware)\b|garden cent(?:er|re)|home cent(?:er|re))");

// "lumber" has no word boundary: it also matches inside "plumber", as intended.
const Regex SUPPLY_NAME(
    R"(suppl|wholesale|distribut|depot|warehouse|lumber|hardware|\bmetals?\b|materials|outlet|home cent|merchant|ferguson|f\.? ?w\.? webb)");

// Tells a company that does the work from one that sells goods. Most entries are stems, so
// "servic" covers "services" and "servicing", but `\bair\b` is bounded so that "hair" does not
// count. The trade's noun alone is not enough: under "hardware store", "Smith Plumbing" matches
// nothing here and stays aside, while "Smith Plumbing Repair" passes through "repair".
// `is_unrelated` still turns such a name down when `SUPPLY_NAME` matches, as in "Smith Plumbing
// Repair & Supply".
const Regex SERVICE_NAME(
    R"(servic|contract|repair|install|heating|cooling|\bair\b|roofers?\b|plumbers?\b|solutions|expert|specialist|mechanical|landscap|lawn care|remodel|renovat|design|build)");

// In `is_unrelated` this is read only for a category that is in `UNRELATED_CATEGORIES` or ends in
// " restaurant", so a word added here has no effect there on other categories. The boundaries keep
// short words apart from longer ones: `\bcar\b` passes over "care", and `deli\b` over "delivery".
// The swimming pool entry is anchored at both ends, so that it blocks the pool as a place but not
// "swimming pool contractor".
const Regex NO_RESCUE(
    R"(restaurant|cafe|coffee|\bbar\b|\bpub\b|grill|diner|deli\b|bakery|takeaway|caterer|steak|pizza|ice cream|donut|juice|candy|food|hotel|motel|\binn\b|resort|lodg|bed & breakfast|guest house|homestay|cabin|retreat|church|worship|school|college|university|hospital|clinic|doctor|dentist|bank|lawyer|solicitor|salon|barber|hairdresser|night club|\bauto\b|\bcar\b|truck|\btires?\b|mechanic|utility|christmas|\bspa\b|fitness|\bgym\b|^(?:public |outdoor |indoor )?swimming pool$)");

// Words too general to tell one trade from another: "tree service" and "cleaning service" have
// "service" in common and nothing else. They are whole words in lower case, not stems, so singular
// and plural need an entry each; "installer" is a member and "installers" is not.
const text::Set STOP = {
    "and",         "best",      "builder",  "builders", "commercial",   "company",   "contractor",
    "contractors", "emergency", "expert",   "experts",  "installation", "installer", "local",
    "near",        "pros",      "repair",   "repairs",  "residential",  "service",   "services",
    "specialist",  "store",     "supplier", "the",
};

// Trades may overlap, and one that accepts is enough. "plumbing and heating" fits the niche
// patterns of both hvac and plumbing, and "air conditioning contractor" is then related through
// hvac. Where an overlap is unwanted the pattern excludes it: the windows row skips "door" after
// "garage ", leaving "garage door" to its own row. The tables of this file are filled during
// static initialization, whose order between source files is not fixed, so another file's static
// initializer must not read them.
const std::vector<Trade> TRADES = compiled(TRADE_ROWS);

}  // namespace qm::labels
