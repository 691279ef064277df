#include <string>
#include <vector>

#include "app/quillmoor/launcher.h"

int main(int argc, char** argv) {
  return qm::launcher::main(std::vector<std::string>(argv, argv + argc));
}
