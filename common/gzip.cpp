/*
 * Compresses a whole buffer into one gzip member with a single zlib call, into an output sized
 * beforehand for the worst case.
 */
#include "common/gzip.h"

#include <stdexcept>

#define ZLIB_CONST
#include <zlib.h>

#include "common/scope_exit.h"

namespace qm {

std::string gzip(std::string_view bytes, int level) {
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  constexpr int GZIP_WINDOW = MAX_WBITS + 16;
  constexpr int MEMORY_LEVEL = 8;
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, GZIP_WINDOW, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("cannot start compressing");
  }
  const ScopeExit end([&] { deflateEnd(&stream); });

  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<const Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  // `avail_in` holds 32 bits: a longer input is cut there, and comparing the total turns that into
  // an error.
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_in != bytes.size()) {
    throw std::runtime_error("cannot compress");
  }
  out.resize(stream.total_out);
  return out;
}

}  // namespace qm
