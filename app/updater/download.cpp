// The download of the archive that the signed offer names. Its digest, which the signature
// covers, is the only proof that the archive is genuine.
#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <fmt/core.h>

#include "app/updater/offer.h"
#include "app/updater/updater.h"
#include "common/digest.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/number.h"
#include "common/text.h"

namespace qm::updater {
namespace {

namespace fs = std::filesystem;

// Limits the silence between pieces, not the whole transfer, which has its own deadline in
// download.
constexpr Duration NETWORK_TIMEOUT = 60s;
// Received bytes alone do not show 100, because the digest check and the rename are still to come.
constexpr int PROGRESS_CEILING = 99;

// The expected length; 0 when the offer gives none.
std::int64_t expected_size(const json::Object& offer) {
  const json::Value& size = json::member(offer, "size");
  if (!json::is_set(size)) return 0;
  if (size.is_int64()) return size.get_int64();
  // A larger unsigned value would not fit the result and falls through to the error below.
  if (size.is_uint64() && size.get_uint64() <= INT64_MAX) {
    return static_cast<std::int64_t>(size.get_uint64());
  }
  // A size given as text is accepted too: "1000" gives 1000, while "ten" reaches the error.
  if (size.is_string()) {
    if (const std::optional<std::int64_t> number =
            number::parse_integer(text::trim(size.get_string()))) {
      return *number;
    }
  }
  throw std::invalid_argument(
      fmt::format("the offer's size is no whole number: {}", json::write(size, json::COMPACT)));
}

}  // namespace

// Streams the archive into a ".part" file beside dest, hashing each piece as it arrives, and
// renames it only when length and digest match. On any error dest keeps its former content.
void Updater::download(const json::Object& offer, const fs::path& dest) {
  fs::create_directories(dest.parent_path());
  const fs::path part = dest.string() + ".part";
  Digest digest(Digest::Kind::sha256);
  // Size and address are checked before the request, so an unusable offer fails without any
  // traffic.
  const std::int64_t size = expected_size(offer);
  const json::Value& url = json::member(offer, "url");
  if (!url.is_string() || url.get_string().empty()) {
    throw std::invalid_argument("the offer names no download address");
  }
  std::int64_t got = 0;
  set_state([&](Progress& state) {
    state.got = 0;
    state.size = size;
  });
  const WallTime deadline = clock_.now() + DOWNLOAD_MAX;

  try {
    Descriptor file;
    const http::Response response =
        http::send({.url = std::string(url.get_string()),
                    .headers = {{"User-Agent", user_agent(config_)}},
                    .idle_timeout = NETWORK_TIMEOUT,
                    .max_body_size = std::size_t{1} << 20,
                    .sink =
                        [&](std::string_view chunk) {
                          // Opened at the first byte, so that a refused request leaves no file.
                          if (!file) file = files::open_truncated(part);
                          file.write_all(chunk);
                          digest.add(chunk);
                          got += static_cast<std::int64_t>(chunk.size());
                          set_state([&](Progress& state) { state.got = got; });
                          if (size != 0) {
                            set_state([&](Progress& state) {
                              // For an offered 200,000 bytes, 50,000 received give 25, and the
                              // full amount gives 100, which is cut to 99.
                              state.progress = static_cast<int>(
                                  std::clamp<std::int64_t>(got * 100 / size, 0, PROGRESS_CEILING));
                            });
                            // Ends an overlong transfer at once instead of reading it to its end.
                            if (got > size) throw std::runtime_error(std::string(DAMAGED));
                          }
                          // Checked when a piece arrives; a transfer that goes silent is ended by
                          // the idle timeout instead.
                          if (clock_.now() > deadline)
                            throw std::runtime_error(std::string(TOO_SLOW));
                        }},
                   running_.context());
    if (!response.ok()) {
      throw std::runtime_error(
          fmt::format("The download failed: HTTP {} at {}.", response.status, response.url));
    }
    // The data is flushed before the rename, so that dest does not name an archive still
    // unwritten. No file is open when no byte came.
    if (file) file.sync();
    file.close();
    const std::string sha256 = text::lower(json::to_text(json::member(offer, "sha256")));
    // The offered digest was lowered above, so capitals match. A missing one matches nothing, and
    // an empty body is refused whatever its digest.
    if ((size != 0 && got != size) || got == 0 || digest.finish() != sha256) {
      throw std::runtime_error(std::string(DAMAGED));
    }
    fs::rename(part, dest);
  } catch (...) {
    std::error_code ignored;
    // The error_code form does not throw, so a failed removal cannot replace the error being
    // passed on.
    fs::remove(part, ignored);
    throw;
  }
}

}  // namespace qm::updater
