#include "app/updater/offer.h"

#include <gmock/gmock.h>

#include "app/updater/test_fixture.h"
#include "app/updater/updater.h"
#include "common/encoding.h"
#include "common/http_client.h"
#include "common/testing/clocks.h"
#include "common/testing/loopback.h"

namespace qm::updater {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Offer : public ::testing::Test, public test::Fixture {
 protected:
  json::Object payload(std::string product = "quillmoor-update", std::string os = "mac-intel") {
    return {{"product", product}, {"os", os}, {"version", "1.3"}, {"url", "http://x/a.zip"}};
  }
  std::string signed_by(const standin::SigningKey& signer, const json::Object& value) {
    return signer.reply(json::write(value, json::COMPACT));
  }
};

TEST_F(Offer, OnlyAPayloadSignedByTheKeyForThisProductAndChannelIsAnOffer) {
  const standin::SigningKey stranger;
  const std::string good = json::write(payload(), json::COMPACT);
  std::string changed = good;
  changed[changed.find("1.3")] = '9';
  const std::string changed_reply =
      json::write(json::Object{{"ok", true},
                               {"token", encoding::to_base64(changed)},
                               {"sig", encoding::to_base64(key.sign(good))}},
                  json::COMPACT);
  const std::string short_sig =
      json::write(json::Object{{"ok", 1},
                               {"token", encoding::to_base64(good)},
                               {"sig", encoding::to_base64(key.sign(good).substr(0, 63))}},
                  json::COMPACT);
  std::string not_ok = signed_by(key, payload());
  not_ok.replace(not_ok.find("true"), 4, "false");

  EXPECT_EQ(read_offer(signed_by(key, payload()), config), payload());
  EXPECT_EQ(read_offer(not_ok, config), std::nullopt) << "ok false";
  EXPECT_EQ(read_offer(signed_by(stranger, payload()), config), std::nullopt) << "another key";
  EXPECT_EQ(read_offer(changed_reply, config), std::nullopt) << "a changed byte";
  EXPECT_EQ(read_offer(short_sig, config), std::nullopt) << "a signature of 63 bytes";
  EXPECT_EQ(read_offer(signed_by(key, payload("other-update")), config), std::nullopt);
  EXPECT_EQ(read_offer(signed_by(key, payload("quillmoor-update", "mac")), config), std::nullopt);
  EXPECT_EQ(read_offer(signed_by(key, payload("Quillmoor-update")), config), std::nullopt);

  Config unkeyed = config;
  for (const std::string& bad_key :
       std::vector<std::string>{"", "zz", key.public_hex().substr(2)}) {
    unkeyed.update_public_key = bad_key;
    EXPECT_EQ(read_offer(signed_by(key, payload()), unkeyed), std::nullopt) << bad_key;
  }
}

TEST_F(Offer, RepliesThatCannotBeReadAreErrors) {
  const std::string token = encoding::to_base64(R"({"a": 1})");
  const std::string signature = encoding::to_base64(key.sign(R"({"a": 1})"));
  for (const std::string& reply : std::vector<std::string>{
           std::string("<html>"),
           std::string("[1]"),
           R"({"ok": true, "sig": ")" + signature + R"("})",
           R"({"ok": true, "token": "%%%", "sig": ")" + signature + R"("})",
           R"({"ok": true, "token": ")" + token + R"("})",
           R"({"ok": true, "token": ")" + token + R"(", "sig": 5})",
           key.reply("not json"),
           key.reply("[1, 2]"),
       }) {
    EXPECT_ANY_THROW(read_offer(reply, config)) << reply;
  }
}

TEST_F(Offer, IsAskedForOnceUnderOneSlashWithTheChannelVersionAndAgent) {
  config.service_base_url = service.url() + "//";
  sign(payload());
  EXPECT_EQ(fetch_info(config), payload());
  EXPECT_EQ(service.last_offer_target(), "/v1/update?os=mac-intel&v=1.2");
  EXPECT_EQ(service.last_user_agent(), "Quillmoor/1.2");

  service.set_reply("{}", 503);
  EXPECT_THAT([&] { fetch_info(config); },
              ::testing::ThrowsMessage<std::runtime_error>(HasSubstr("HTTP 503")));
  config.service_base_url = "";
  EXPECT_EQ(fetch_info(config), std::nullopt);
  EXPECT_EQ(service.offer_requests(), 2);
}

class Check : public Offer {
 protected:
  qm::test::FakeClock clock;
};

TEST_F(Check, AsksAtFirstThenEverySixHoursOrWhenForced) {
  Updater updater(config, clock);
  sign(payload());
  updater.check();
  EXPECT_EQ(service.offer_requests(), 1);
  clock.advance(CHECK_EVERY);
  updater.check();
  EXPECT_EQ(service.offer_requests(), 1);
  updater.check(true);
  EXPECT_EQ(service.offer_requests(), 2);
  clock.advance(CHECK_EVERY + 1s);
  updater.check();
  EXPECT_EQ(service.offer_requests(), 3);
}

TEST_F(Check, AnswersInItsOrderWithTheTargetOfANewerOffer) {
  Updater updater(config, clock);
  json::Object offered = payload();
  offered["notes"] = "Faster.";
  sign(offered);
  const json::Object answer = updater.check();
  std::vector<std::string> names;
  for (const auto& member : answer) names.emplace_back(member.key());
  EXPECT_THAT(names, ElementsAre("current", "latest", "available", "notes", "download",
                                 "can_install", "phase", "error", "progress", "got", "size",
                                 "install_to", "install_into_applications"));
  EXPECT_EQ(answer.at("current"), "1.2");
  EXPECT_EQ(answer.at("latest"), "1.3");
  EXPECT_EQ(answer.at("available"), true);
  EXPECT_EQ(answer.at("notes"), "Faster.");
  EXPECT_EQ(answer.at("download"), "http://x/a.zip");
  EXPECT_EQ(answer.at("can_install"), true);
  EXPECT_EQ(json::to_text(answer.at("install_to")), std::filesystem::canonical(bundle).string());
  EXPECT_EQ(answer.at("install_into_applications"), false);
}

TEST_F(Check, WithoutATargetIsBlockedAndADevelopmentRunIsSilentAboutIt) {
  sign(payload());
  config.program = folder / "bin" / "x" / "Quillmoor";
  {
    Updater updater(config, clock);
    const json::Object answer = updater.check();
    EXPECT_EQ(answer.at("can_install"), false);
    EXPECT_EQ(json::to_text(answer.at("blocked")), NOT_A_BUNDLE);
    EXPECT_FALSE(answer.contains("install_to"));
  }
  config.compiled = false;
  Updater development(config, clock);
  const json::Object answer = development.check();
  EXPECT_EQ(answer.at("available"), true);
  EXPECT_EQ(answer.at("can_install"), false);
  EXPECT_FALSE(answer.contains("blocked"));
  EXPECT_FALSE(answer.contains("install_to"));
}

TEST_F(Check, KeepsTheOfferWhileTheServiceIsAwayAndDropsItWhenTheServiceSaysNo) {
  Updater updater(config, clock);
  json::Object offered = payload();
  offered.erase("url");
  sign(offered);
  EXPECT_EQ(updater.check().at("available"), true);
  EXPECT_EQ(updater.check().at("download"), "");

  service.set_reply("{}", 502);
  clock.advance(1h);
  EXPECT_EQ(updater.check(true).at("latest"), "1.3");
  const int asked = service.offer_requests();
  clock.advance(CHECK_EVERY);
  EXPECT_EQ(updater.check().at("latest"), "1.3");
  EXPECT_EQ(service.offer_requests(), asked) << "a failed asking stands as long as any";
  service.set_reply("not json");
  EXPECT_EQ(updater.check(true).at("latest"), "1.3");

  service.set_reply(R"({"ok": false})");
  const json::Object gone = updater.check(true);
  EXPECT_EQ(gone.at("latest"), "1.2");
  EXPECT_EQ(gone.at("available"), false);
  EXPECT_EQ(gone.at("notes"), "");

  sign(payload("quillmoor-update", "mac"));
  updater.check(true);
  sign(payload());
  EXPECT_EQ(updater.check().at("available"), false) << "the refused offer was cached as none";
}

TEST_F(Check, AnEqualOrOlderOfferIsNotAvailable) {
  Updater updater(config, clock);
  for (const std::string& version : std::vector<std::string>{"1.2", "1.1.9", "1.2-beta"}) {
    json::Object offered = payload();
    offered["version"] = version;
    sign(offered);
    const json::Object answer = updater.check(true);
    EXPECT_EQ(answer.at("available"), false) << version;
    EXPECT_EQ(answer.at("can_install"), true);
    EXPECT_FALSE(answer.contains("install_to"));
  }
  json::Object newer = payload();
  newer["version"] = "1.2.0";
  sign(newer);
  EXPECT_EQ(updater.check(true).at("available"), true);
}

}  // namespace
}  // namespace qm::updater
