// The packaged app, installed in a folder whose name has a blank, takes a signed offer from the
// stand-in service, swaps its bundle and comes back as the new version with its data.
#include <gmock/gmock.h>
#include <sys/utsname.h>

#include "common/encoding.h"
#include "common/env.h"
#include "common/files.h"
#include "common/http_client.h"
#include "common/json.h"
#include "common/process.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"
#include "tests/standins/update/update_service.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

// Read once, before main. Each case checks that it is not empty before it builds a PackagedApp,
// whose constructor copies from it.
const fs::path PACKAGES = env::get_or("QM_PACKAGES");

// The offer must be made for the kind of Mac the case runs on: a machine name of "x86_64" gives
// "mac-intel", any other, such as "arm64", gives "mac".
std::string channel() {
  utsname names{};
  ::uname(&names);
  return std::string(names.machine) == "x86_64" ? "mac-intel" : "mac";
}

// Signs as a maker does, with the openssl command.
std::string sign(const fs::path& folder, const std::string& payload) {
  files::replace(folder / "payload.json", payload);
  // With -rawin openssl takes the file as the message itself, not as a digest made beforehand. The
  // token below carries the same bytes in base64, so signature and token belong together.
  const process::Outcome signing = process::run(
      {.argv = {"openssl", "pkeyutl", "-sign", "-rawin", "-inkey", (PACKAGES / "key.pem").string(),
                "-in", (folder / "payload.json").string(), "-out",
                (folder / "payload.sig").string()}},
      60s);
  // EXPECT and not ASSERT, since ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(signing.status.ok()) << signing.errors;
  return json::write(
      json::Object{{"ok", true},
                   {"token", encoding::to_base64(payload)},
                   {"sig", encoding::to_base64(files::read(folder / "payload.sig"))}},
      json::COMPACT);
}

// One installed copy of the old package with its own data folder, ports and update service. The
// destructor's body runs before the members go, so the app is told to quit while its folder and
// the service still exist.
class PackagedApp {
 public:
  PackagedApp() {
    // fs::copy makes the bundle's own folder but not the folders above it.
    fs::create_directories(bundle.parent_path());
    // Links inside the bundle stay links; followed, they would turn into copies of their targets,
    // and the bundle would differ from the package.
    fs::copy(PACKAGES / "old" / "Quillmoor.app", bundle,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    fs::create_directories(home);
  }

  ~PackagedApp() {
    // The app runs on in a session of its own; it is told to quit, as a user quits it.
    if (answers()) post("/api/quit", R"({"force": true})");
  }

  void launch() {
    // The started program has to exit with success within the 60 seconds, while the app itself
    // runs on. A failed ASSERT below ends only this method, not the case that called it.
    const process::Outcome started =
        process::run({.argv = {(bundle / "Contents" / "MacOS" / "Quillmoor").string(), "--updated"},
                      .environment = {{"KD_HOME", home.string()},
                                      {"KD_PORT_BASE", std::to_string(port)},
                                      {"QM_SERVICE_URL", service.url()},
                                      {"LEADS_PORT", std::nullopt},
                                      {"QM_SERVE", std::nullopt},
                                      {"KD_NO_BROWSER", std::nullopt}}},
                     60s);
    ASSERT_TRUE(started.status.ok()) << started.output << started.errors;
  }

  http::Response get(const std::string& path) const {
    return http::send({.url = url(path), .idle_timeout = 10s});
  }
  http::Response post(const std::string& path, std::string body) const {
    return http::send({.method = "POST",
                       .url = url(path),
                       .headers = {{"X-Requested-With", "tarn-leads"}},
                       .body = std::move(body),
                       .idle_timeout = 10s});
  }

  // False both when nothing listens and when the app answers with an error status, so the
  // destructor sends no request to an app that never came up.
  bool answers() const {
    try {
      return get("/api/about").ok();
    } catch (const http::TransportError&) {
      return false;
    }
  }

  // Empty while the app cannot be reached or its answer is no JSON object, so a case can keep
  // asking while the app restarts.
  std::string version() const {
    try {
      const std::optional<json::Object> about = json::parse_object(get("/api/about").body);
      return about ? json::to_text(json::member(*about, "app_version")) : "";
    } catch (const http::TransportError&) {
      return "";
    }
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }

  // Declared before bundle and home, whose paths are built from it.
  files::TempDir folder;
  const fs::path bundle = folder / "My Apps" / "Quillmoor.app";
  const fs::path home = folder / "Application Support" / "Quillmoor";
  // All ten that the launcher looks at from KD_PORT_BASE.
  const int port = test::free_ports(10);
  standin::UpdateService service;
};

TEST(PackagedUpdate, SwapsItsBundleAndComesBackNewWithItsData) {
  ASSERT_FALSE(PACKAGES.empty()) << "QM_PACKAGES names the packages that the fixture makes";
  PackagedApp app;
  app.launch();
  ASSERT_EQ(app.version(), "1.0.1");
  // Saved under the old version, as the data that must still be there after the swap.
  const http::Response saved = app.post("/api/settings", R"({"name": "Ada Roofing", "depth": 7})");
  ASSERT_EQ(saved.status, 200) << saved.body;

  const std::string archive = files::read(PACKAGES / "new" / "Quillmoor-1.1.0-mac.zip");
  const json::Object offer = standin::offer_for(
      channel(), "1.1.0", app.service.put_file("Quillmoor-1.1.0-mac.zip", archive), archive);
  // The reply has to be in place before the app is asked to check for an update.
  app.service.set_reply(sign(app.folder.path(), json::write(offer, json::COMPACT)));

  const std::optional<json::Object> check = json::parse_object(app.get("/api/update?force=1").body);
  ASSERT_TRUE(check);
  EXPECT_EQ(json::member(*check, "available"), true);
  EXPECT_EQ(json::member(*check, "can_install"), true);
  // The path is compared in its resolved form, since the temporary folder on macOS usually lies
  // behind a link.
  EXPECT_EQ(json::to_text(json::member(*check, "install_to")), fs::canonical(app.bundle).string());
  EXPECT_EQ(json::member(*check, "install_into_applications"), false);

  // This answer only says that the install has begun; the case with the changed archive gets the
  // same one. The outcome has to be polled for.
  EXPECT_EQ(app.post("/api/update/install", "{}").body, R"({"ok": true})");
  ASSERT_TRUE(test::eventually([&] { return app.version() == "1.1.0"; }, 150s))
      << files::try_read(app.home / "quillmoor.log").value_or("");

  // The version above came from the running app; this one comes from the bundle on disk.
  EXPECT_THAT(files::read(app.bundle / "Contents" / "Info.plist"), HasSubstr("<string>1.1.0<"));
  EXPECT_FALSE(fs::exists(app.bundle.string() + ".old"));
  // The downloaded files may go a little after the new version first answers, so their removal is
  // waited for.
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(app.home / "update"); }, 30s));
  // An empty object changes no setting, and the reply holds the stored ones.
  const std::optional<json::Object> settings =
      json::parse_object(app.post("/api/settings", "{}").body);
  ASSERT_TRUE(settings);
  EXPECT_EQ(json::member(*settings, "name"), "Ada Roofing");
  EXPECT_EQ(json::member(*settings, "depth"), 7);
  EXPECT_TRUE(fs::exists(app.home / "leads.db"));
}

TEST(PackagedUpdate, AChangedArchiveLeavesTheAppAsItWas) {
  ASSERT_FALSE(PACKAGES.empty());
  PackagedApp app;
  app.launch();
  std::string archive = files::read(PACKAGES / "new" / "Quillmoor-1.1.0-mac.zip");
  // The offer is made from the intact archive. Changing the bytes before this call would give an
  // offer that matches the changed file.
  const json::Object offer = standin::offer_for(
      channel(), "1.1.0", app.service.put_file("Quillmoor-1.1.0-mac.zip", archive), archive);
  // Flips the lowest bit of the middle byte, for example 0x41 to 0x40. The length stays the same,
  // so the damage cannot be noticed by size.
  archive[archive.size() / 2] = static_cast<char>(archive[archive.size() / 2] ^ 1);
  // Put under the same name, so the offer made above now leads to the changed bytes.
  app.service.put_file("Quillmoor-1.1.0-mac.zip", archive);
  app.service.set_reply(sign(app.folder.path(), json::write(offer, json::COMPACT)));

  EXPECT_EQ(app.post("/api/update/install", "{}").body, R"({"ok": true})");
  const auto error = [&] {
    const std::optional<json::Object> check = json::parse_object(app.get("/api/update").body);
    return check ? json::to_text(json::member(*check, "error")) : "";
  };
  ASSERT_TRUE(test::eventually([&] { return !error().empty(); }, 60s));
  EXPECT_EQ(error(), "The download was damaged. Try again in a minute.");
  // The old version must still be running as well as still be on disk.
  EXPECT_EQ(app.version(), "1.0.1");
  EXPECT_THAT(files::read(app.bundle / "Contents" / "Info.plist"), HasSubstr("<string>1.0.1<"));
}

}  // namespace
}  // namespace qm
