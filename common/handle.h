// Ownership of the objects of C libraries.
#pragma once

#include <memory>

namespace qm {

template <auto Release>
struct ReleaseWith {
  void operator()(auto* object) const { Release(object); }
};

// Handle<FILE, std::fclose> closes its file.
template <class T, auto Release>
using Handle = std::unique_ptr<T, ReleaseWith<Release>>;

}  // namespace qm
