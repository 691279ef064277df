/*
 * Sets up the HTTP client's authorities before the launcher sends its first request.
 */
#include <string>
#include <vector>

#include "app/quillmoor/launcher.h"
#include "common/http_client.h"

int main(int argc, char** argv) {
  qm::http::use_bundled_authorities();
  return qm::launcher::main(std::vector<std::string>(argv, argv + argc));
}
