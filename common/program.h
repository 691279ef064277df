// Where the running program lies, and the application bundle that it ships in:
//
//   Quillmoor.app/Contents/MacOS/Quillmoor          the app
//   Quillmoor.app/Contents/MacOS/bin/               the engine and the tools
//   Quillmoor.app/Contents/MacOS/driver/            the browser driver, in a packaged bundle
//   Quillmoor.app/Contents/Frameworks/              the libraries, in a packaged bundle
//   Quillmoor.app/Contents/Resources/               the icon and the certificate authorities
//
// Each system has a file of its own, program_<system>.cpp; the build takes one.
#pragma once

#include <filesystem>
#include <optional>

namespace qm::program {

// The running program's file, symbolic links resolved. Throws std::runtime_error when the system
// cannot tell.
std::filesystem::path path();

// The bundle's Contents folder: the nearest folder above the program that is named "Contents".
// Nothing when the program lies in none, as a test's program does.
std::optional<std::filesystem::path> bundle_contents();

}  // namespace qm::program
