#include "engine/internal/batches/batches.h"

namespace qm::batches {

InvalidDataType::InvalidDataType() : std::runtime_error("invalid data type") {}

}  // namespace qm::batches
