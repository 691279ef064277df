/*
 * Plays the server's side of an update. A test zips a bundle, gets an address for it from
 * put_file, describes it with offer_for and has SigningKey sign the description into the reply
 * that set_reply stores. UpdateService then answers requests from that state, under the same
 * mutex_ as the test's calls. StreamingServer stands apart, with its own listener and thread, and
 * makes its body piece by piece while sending it.
 */
#include "tests/standins/update/update_service.h"

#include <array>
#include <stdexcept>
#include <system_error>

#include <fmt/core.h>
#include <openssl/evp.h>

#include "common/digest.h"
#include "common/encoding.h"
#include "common/handle.h"
#include "common/testing/zip.h"
#include "common/text.h"

namespace qm::standin {

void SigningKey::Free::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

// The local pointer stays null until generation succeeds, and key_ takes ownership only then; on a
// failure the handle frees the context.
SigningKey::SigningKey() {
  const Handle<EVP_PKEY_CTX, EVP_PKEY_CTX_free> context(
      EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
      EVP_PKEY_keygen(context.get(), &key) != 1) {
    throw std::runtime_error("cannot make an Ed25519 key");
  }
  key_.reset(key);
}

SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

std::string SigningKey::public_hex() const {
  std::string bytes(32, '\0');
  std::size_t size = bytes.size();
  EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(bytes.data()), &size);
  return encoding::to_hex(bytes);
}

std::string SigningKey::sign(std::string_view message) const {
  const Handle<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  // Ed25519 does its own hashing, so no digest is named and the whole message goes in with one
  // call.
  if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    throw std::runtime_error("cannot sign");
  }
  return signature;
}

// The signature covers the payload's own bytes, not their base64 form, so a reader decodes the
// token before checking sig.
std::string SigningKey::reply(std::string_view payload) const {
  return json::write(json::Object{{"ok", true},
                                  {"token", encoding::to_base64(payload)},
                                  {"sig", encoding::to_base64(sign(payload))}},
                     json::COMPACT);
}

// The hash and the size are computed from the archive given here, so they fit the served file only
// if put_file gets the same bytes.
json::Object offer_for(std::string_view channel, std::string_view version, std::string_view url,
                       std::string_view archive) {
  return {{"product", "quillmoor-update"},
          {"os", channel},
          {"version", version},
          {"notes", "Faster exports."},
          {"url", url},
          {"sha256", Digest::of(Digest::Kind::sha256, archive)},
          {"size", archive.size()}};
}

std::string bundle_zip(std::string_view program) {
  return test::zip({{"Quillmoor.app/"},
                    {"Quillmoor.app/Contents/"},
                    {"Quillmoor.app/Contents/MacOS/"},
                    {"Quillmoor.app/Contents/MacOS/Quillmoor", std::string(program), 0755},
                    {"Quillmoor.app/Contents/MacOS/static/"},
                    {"Quillmoor.app/Contents/MacOS/static/index.html", "<!doctype html>"},
                    {"Quillmoor.app/Contents/Current", "", 0, "MacOS"}});
}

UpdateService::UpdateService() : server_([this](http::Exchange& exchange) { handle(exchange); }) {}

void UpdateService::set_reply(std::string reply, int status) {
  const std::lock_guard lock(mutex_);
  reply_ = std::move(reply);
  reply_status_ = status;
}

std::string UpdateService::put_file(const std::string& name, std::string bytes, int status) {
  const std::lock_guard lock(mutex_);
  files_[name] = {status, std::move(bytes)};
  return server_.url("/files/" + name);
}

int UpdateService::offer_requests() const {
  const std::lock_guard lock(mutex_);
  return offer_requests_;
}

std::string UpdateService::last_offer_target() const {
  const std::lock_guard lock(mutex_);
  return last_target_;
}

std::string UpdateService::last_user_agent() const {
  const std::lock_guard lock(mutex_);
  return user_agent_;
}

void UpdateService::handle(http::Exchange& exchange) {
  std::unique_lock lock(mutex_);
  const std::string& target = exchange.target();
  // The question mark is part of the match: /v1/update without a query is not counted and ends in
  // the 404 below.
  if (target.starts_with("/v1/update?")) {
    ++offer_requests_;
    last_target_ = target;
    user_agent_ = http::find_header(exchange.headers(), "User-Agent").value_or("");
    // Status and reply are copied so that the lock can go before the answer is sent; a slow client
    // then does not hold up the test's calls.
    const int status = reply_status_;
    const std::string reply = reply_;
    lock.unlock();
    return exchange.respond(status, {{"Content-Type", "application/json"}}, reply);
  }
  // An empty part before the cut means that the path starts with /files/. For /x/files/a that part
  // is /x, and the answer is 404.
  if (const text::Cut name = text::cut(target, "/files/"); name.found && name.before.empty()) {
    if (const auto file = files_.find(name.after); file != files_.end()) {
      const auto [status, bytes] = file->second;
      lock.unlock();
      return exchange.respond(status, {{"Content-Type", "application/zip"}}, bytes);
    }
  }
  lock.unlock();
  exchange.refuse(404);
}

// The thread is declared last in the class, so serve starts when the listener and the pipe already
// exist.
StreamingServer::StreamingServer(std::int64_t size, std::function<char(std::int64_t)> byte_at)
    : size_(size),
      byte_at_(std::move(byte_at)),
      listener_(tcp::LOOPBACK, 0),
      wake_(Pipe::open()),
      thread_([this] { serve(); }) {}

// The pipe is watched only while serve waits for a connection; a body being sent goes on to its
// end or to an error before the join returns.
StreamingServer::~StreamingServer() {
  wake_.write_end.write_all("x");
  thread_.join();
}

std::string StreamingServer::url() const {
  return fmt::format("http://{}:{}/archive.zip", tcp::LOOPBACK, listener_.port());
}

void StreamingServer::serve() {
  constexpr Duration TIMEOUT = 60s;
  while (true) {
    Descriptor connection = listener_.accept(wake_.read_end);
    if (!connection) return;
    try {
      const tcp::Stream stream(std::move(connection));
      std::array<char, 8192> request{};
      std::string head;
      // The request is read up to its blank line and otherwise ignored, so every path gets the
      // same answer.
      while (!text::contains(head, "\r\n\r\n")) {
        const std::string_view piece = stream.receive(request, TIMEOUT);
        if (piece.empty()) break;
        head += piece;
      }
      stream.send(fmt::format("HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n"
                              "Content-Length: {}\r\n\r\n",
                              size_),
                  TIMEOUT);
      std::string chunk;
      for (std::int64_t offset = 0; offset < size_;) {
        chunk.clear();
        // A piece holds at most 65536 bytes: a size of 100000 goes out as 65536 and then 34464.
        for (; offset < size_ && chunk.size() < 65536; ++offset) chunk.push_back(byte_at_(offset));
        stream.send(chunk, TIMEOUT);
      }
    } catch (const std::system_error&) {
      // The client left.
    }
  }
}

}  // namespace qm::standin
