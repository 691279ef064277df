// clean_leads: cleans results files of the engine into a CRM import file and a phone list.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "app/clean_leads/tool.h"

namespace po = boost::program_options;

namespace {

// Differs from EXIT_FAILURE so that a calling script can tell a wrong command line from a run that
// failed.
constexpr int USAGE_ERROR = 2;
// Written by hand, so an option added to visible_options must be added here too.
constexpr const char* USAGE =
    "usage: clean_leads [-h] [--include INCLUDE] [--exclude EXCLUDE] [--no-website]\n"
    "                   [--keep-closed] [--country {us,ca,gb,au}] [--outdir OUTDIR]\n"
    "                   [--name NAME] input [input ...]\n";

// When `help` is set, `options` still holds its defaults and must not be run.
struct Parsed {
  qm::clean_leads::ToolOptions options;
  bool help = false;
};

// The options with a default value are always present after parsing, so parse reads "country" and
// "outdir" without asking; the others need a count first. The inputs are left out here, and
// print_help names them itself.
po::options_description visible_options() {
  po::options_description options("options");
  options.add_options()("help,h", "show this help and exit")(
      "include", po::value<std::string>()->value_name("INCLUDE"),
      "čárkou oddělená slova; firma musí mít aspoň jedno v názvu/kategorii")(
      "exclude", po::value<std::string>()->value_name("EXCLUDE"),
      "čárkou oddělená slova; firma s nimi v názvu/kategorii vypadne")(
      "no-website", "jen firmy bez webu")("keep-closed", "nechat i trvale zavřené firmy")(
      "country", po::value<std::string>()->value_name("{us,ca,gb,au}")->default_value("us"),
      "formát telefonů (výchozí us)")(
      "outdir", po::value<std::string>()->value_name("OUTDIR")->default_value("leads"), "")(
      "name", po::value<std::string>()->value_name("NAME"),
      "základ názvu výstupu (výchozí: název prvního vstupu)");
  return options;
}

void print_help(std::ostream& out) {
  out << USAGE << "\npositional arguments:\n  input  CSV ze scraperu (lze víc souborů)\n\n"
      << visible_options();
}

// A repeated option counts as given last; only the inputs are many.
void keep_last_occurrences(po::parsed_options& parsed) {
  std::set<std::string> later;
  std::vector<po::option> kept;
  // Going backwards meets the last occurrence first, and the set then turns away the earlier ones.
  // Left in, a repeated option would make po::store throw.
  for (auto option = parsed.options.rbegin(); option != parsed.options.rend(); ++option) {
    // Positional arguments have a position key other than -1 and are all kept. "--country us a.csv
    // --country gb" leaves a.csv and gb.
    if (option->position_key == -1 && !later.insert(option->string_key).second) continue;
    kept.push_back(*option);
  }
  // Reversing again puts the inputs back in the order they were typed.
  parsed.options.assign(kept.rbegin(), kept.rend());
}

Parsed parse(int argc, char** argv) {
  po::options_description all = visible_options();
  all.add_options()("input", po::value<std::vector<std::string>>(), "");
  po::positional_options_description positional;
  // -1 sets no limit on the number of inputs.
  positional.add("input", -1);

  // With guessing switched off, a shortened name such as "--inc" is an error instead of standing
  // for "--include".
  po::parsed_options given =
      po::command_line_parser(argc, argv)
          .options(all)
          .positional(positional)
          .style(po::command_line_style::default_style & ~po::command_line_style::allow_guessing)
          .run();
  keep_last_occurrences(given);
  po::variables_map values;
  po::store(given, values);
  Parsed parsed;
  // Comes before the check for inputs so that "-h" works on its own.
  if (values.count("help")) {
    parsed.help = true;
    return parsed;
  }
  if (!values.count("input")) throw po::error("the following arguments are required: input");
  qm::clean_leads::ToolOptions& options = parsed.options;
  for (const std::string& path : values["input"].as<std::vector<std::string>>()) {
    options.input.emplace_back(path);
  }
  if (values.count("include")) options.include = values["include"].as<std::string>();
  if (values.count("exclude")) options.exclude = values["exclude"].as<std::string>();
  if (values.count("name")) options.name = values["name"].as<std::string>();
  options.no_website = values.count("no-website") > 0;
  options.keep_closed = values.count("keep-closed") > 0;
  options.country = values["country"].as<std::string>();
  options.outdir = values["outdir"].as<std::string>();
  // The library takes any string as value. normalize_phone would treat an unknown country as North
  // American without complaint, so a slip has to be caught here.
  if (options.country != "us" && options.country != "ca" && options.country != "gb" &&
      options.country != "au") {
    throw po::error("argument --country: invalid choice: '" + options.country +
                    "' (choose from us, ca, gb, au)");
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  Parsed parsed;
  try {
    // parse reports its own refusals as po::error as well, so they all end with the usage text and
    // the same exit code.
    parsed = parse(argc, argv);
  } catch (const po::error& error) {
    std::cerr << USAGE << "clean_leads: error: " << error.what() << "\n";
    return USAGE_ERROR;
  }
  if (parsed.help) {
    print_help(std::cout);
    return EXIT_SUCCESS;
  }
  try {
    qm::clean_leads::run_tool(parsed.options, std::cout);
  } catch (const std::exception& error) {
    // Pushes out what the run has already printed, so that it comes ahead of the error message.
    std::cout.flush();
    std::cerr << "clean_leads: " << error.what() << "\n";
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
