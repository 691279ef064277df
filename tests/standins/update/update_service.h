// The makers' update service on loopback, for tests: the signed offer at /v1/update and the
// archives it names, signed with a key that the test makes. No key of the makers is involved.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/socket.h"
#include "common/testing/loopback.h"

struct evp_pkey_st;

namespace qm::standin {

// A new Ed25519 key pair.
class SigningKey {
 public:
  SigningKey();
  SigningKey(SigningKey&&) noexcept;
  ~SigningKey();

  // The public key as 64 hexadecimal digits, the form of the update key setting.
  std::string public_hex() const;
  std::string sign(std::string_view message) const;

  // {"ok": true, "token": base64 of `payload`, "sig": base64 of its signature}.
  std::string reply(std::string_view payload) const;

 private:
  struct Free {
    void operator()(evp_pkey_st* key) const;
  };
  std::unique_ptr<evp_pkey_st, Free> key_;
};

// An offer's payload for an archive: product, os, version, notes, url, sha256 and size.
json::Object offer_for(std::string_view channel, std::string_view version, std::string_view url,
                       std::string_view archive);

// A ZIP of a bundle Quillmoor.app whose program is a shell script.
std::string bundle_zip(std::string_view program = "#!/bin/sh\n");

class UpdateService {
 public:
  UpdateService();

  std::string url(std::string_view path = "") const { return server_.url(path); }

  // The reply to /v1/update, and its status.
  void set_reply(std::string reply, int status = 200);
  // The bytes at /files/<name>, answered with `status`; their address.
  std::string put_file(const std::string& name, std::string bytes, int status = 200);

  int offer_requests() const;
  // The request target and User-Agent of the last offer request.
  std::string last_offer_target() const;
  std::string last_user_agent() const;

 private:
  void handle(http::Exchange& exchange);

  mutable std::mutex mutex_;
  std::string reply_;
  int reply_status_ = 404;
  std::map<std::string, std::pair<int, std::string>, std::less<>> files_;
  int offer_requests_ = 0;
  std::string last_target_;
  std::string user_agent_;
  test::LoopbackServer server_;  // last: it calls `handle` until it ends
};

// Serves `size` bytes of `byte_at(offset)` to every request, made as they are sent, so that
// neither end has to hold them all.
class StreamingServer {
 public:
  StreamingServer(std::int64_t size, std::function<char(std::int64_t)> byte_at);
  ~StreamingServer();

  std::string url() const;

 private:
  void serve();

  const std::int64_t size_;
  const std::function<char(std::int64_t)> byte_at_;
  tcp::Listener listener_;
  Pipe wake_;
  std::jthread thread_;
};

}  // namespace qm::standin
