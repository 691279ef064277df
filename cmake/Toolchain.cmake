# Language level, warnings, sanitizers and the compiler cache.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
                    -Wnon-virtual-dtor -Woverloaded-virtual -Werror)
# Designated initialisers leave members at their defaults on purpose.
add_compile_options(-Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 raises these on correct uses of std::string and std::optional.
  add_compile_options(-Wno-restrict -Wno-maybe-uninitialized)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12's std::stable_sort calls its own get_temporary_buffer, which clang flags.
  add_compile_options(-Wno-deprecated-declarations)
endif()

set(QUILLMOOR_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize=")
if(QUILLMOOR_SANITIZE)
  add_compile_options(-fsanitize=${QUILLMOOR_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer -Og -g1
                      $<$<CXX_COMPILER_ID:GNU>:-Wno-tsan>)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  add_link_options(-fsanitize=${QUILLMOOR_SANITIZE})
endif()

# The fuzzers' coverage needs every library instrumented; the fuzzers alone link libFuzzer.
option(QUILLMOOR_FUZZ "Build the libFuzzer programs of fuzz/ (clang only)" OFF)
if(QUILLMOOR_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

find_program(CCACHE ccache)
if(CCACHE)
  # Relative paths let every checkout on a machine share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 ${CCACHE})
endif()
