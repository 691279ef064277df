/*
 * Tests the text encodings with round trips and refused input, and Ed25519 with a published vector
 * that from_hex decodes, so a broken from_hex would fail those tests too.
 */
#include "common/encoding.h"

#include <gmock/gmock.h>

#include "common/ed25519.h"

namespace qm {
namespace {

TEST(Base64, RoundTripsEveryLengthOfPadding) {
  // The lengths 0 to 4 need 0, 2, 1, 0 and 2 padding characters; the last entry adds a zero byte
  // and a byte above 127.
  for (const std::string& bytes :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(encoding::from_base64(encoding::to_base64(bytes)), bytes);
  }
  EXPECT_EQ(encoding::to_base64("foob"), "Zm9vYg==");
  EXPECT_EQ(encoding::from_base64("Zm9vYg=="), "foob");
}

TEST(Base64, RefusesWhatIsNotStandardBase64) {
  // The first five fail by their length of 6, 7 or 9. The others have 4 or 8 characters and fail
  // on one outside the alphabet, a misplaced = included.
  for (const std::string_view text :
       {"Zm9vYg", "Zm9vYg=", "Zm9v Yg==", " Zm9vYg==", "Zm9vYg==\n",
        "Zm9-Yg==", "Zm9_Yg==", "Zm=vYg==", "Z===", "====", "Zm9v!A=="}) {
    EXPECT_EQ(encoding::from_base64(text), std::nullopt) << text;
  }
}

TEST(Hex, ReadsEitherCaseAndRefusesOddOrForeignDigits) {
  // The explicit length keeps the string from ending at its leading zero byte.
  EXPECT_EQ(encoding::from_hex("00ffAb"), std::string("\x00\xff\xab", 3));
  EXPECT_EQ(encoding::to_hex(std::string("\x00\xff\xab", 3)), "00ffab");
  EXPECT_EQ(encoding::from_hex("abc"), std::nullopt);
  EXPECT_EQ(encoding::from_hex("0g"), std::nullopt);
}

// The first test vector of RFC 8032: the empty message.
const std::string KEY =
    *encoding::from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const std::string SIGNATURE = *encoding::from_hex(
    "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b4"
    "6bd25bf5f0595bbe24655141438e7a100b");

TEST(Ed25519, VerifiesTheStandardsVectorAndNothingChanged) {
  EXPECT_TRUE(ed25519::verify(KEY, "", SIGNATURE));
  EXPECT_FALSE(ed25519::verify(KEY, "x", SIGNATURE));
  std::string changed = SIGNATURE;
  // Flipping one bit keeps the length, so the refusal must come from the verification and not from
  // the size check.
  changed[10] = static_cast<char>(changed[10] ^ 1);
  EXPECT_FALSE(ed25519::verify(KEY, "", changed));
  std::string other_key = KEY;
  other_key[0] = static_cast<char>(other_key[0] ^ 1);
  EXPECT_FALSE(ed25519::verify(other_key, "", SIGNATURE));
}

TEST(Ed25519, KeysAndSignaturesOfTheWrongLengthVerifyNothing) {
  EXPECT_FALSE(ed25519::verify("", "", SIGNATURE));
  EXPECT_FALSE(ed25519::verify(KEY.substr(1), "", SIGNATURE));
  EXPECT_FALSE(ed25519::verify(KEY, "", SIGNATURE.substr(0, 63)));
  EXPECT_FALSE(ed25519::verify(KEY, "", SIGNATURE + "x"));
}

}  // namespace
}  // namespace qm
