// Signatures here are made at test time by the real minisign tool, with key
// pairs generated for this run.
#include "updater/signature.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "test_support.h"
#include "updater/base64.h"
#include "updater/minisign.h"

namespace keyloom::updater {
namespace {

using testing::base64_encode;
using testing::read_file;
using testing::run_program;
using testing::TempDir;
using testing::write_file;

// The tests compare whole messages, so a change of wording in the library has to be made here as
// well.
constexpr char kDifferentKey[] =
    "The signature was created with a different key than the one provided";
constexpr char kFailed[] = "The signature verification failed";
constexpr char kInvalid[] = "Invalid encoding in minisign data";
constexpr char kUnsupported[] = "This signature algorithm is not supported by this implementation";
constexpr char kNoVersion[] =
    "The update signature does not specify the version it was signed for, which "
    "`requireSignedVersion` "
    "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`.";

std::string mismatch(const std::string& signed_text, const std::string& announced) {
  return "The update was signed for version " + signed_text +
         " but the update endpoint announced version " + announced +
         ". The endpoint response may have been tampered with to force installing a different "
         "release.";
}

// Runs the real minisign in one temporary directory shared by the suite, which holds key pairs a
// and b and the file update.bin. Tests take copies of these files as strings and alter the copies,
// so no test changes what another one reads.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    for (const char* name : {"a", "b"}) {
      // The option -W makes a secret key without a password; otherwise the tool would ask for one
      // and the run could not go on unattended.
      std::string pub = std::string(name) + ".pub", sec = std::string(name) + ".key";
      ASSERT_EQ(run_program({KEYLOOM_MINISIGN, "-G", "-W", "-p", pub, "-s", sec}, dir_->path()), 0);
    }
    // The explicit length keeps the bytes after the embedded NUL: 15 characters of text, the three
    // escaped bytes and the literal's own terminating NUL make 19. A text-only reading of the file
    // would show up as a failed signature.
    write_file(dir_->path() / "update.bin", std::string("installer bytes\0\x01\xff", 19));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Encodes the whole .pub file, comment line included, so the key on its second line is base64
  // inside base64. That is the form verify_update and decode_public_key take.
  static std::string pubkey(const char* name = "a") {
    return base64_encode(read_file(dir_->path() / (std::string(name) + ".pub")));
  }
  static std::string data() { return read_file(dir_->path() / "update.bin"); }

  // The signature file's text (not yet base64) made by minisign for update.bin.
  static std::string sign_text(const std::string& trusted_comment, bool legacy = false,
                               const char* key = "a") {
    // The output name is fixed, so each call replaces update.sig. The text is returned by value,
    // which lets a test hold several signatures at once.
    std::vector<std::string> argv = {
        KEYLOOM_MINISIGN, "-S", "-s",           std::string(key) + ".key", "-m", "update.bin", "-x",
        "update.sig",     "-t", trusted_comment};
    // The legacy form signs the file's bytes themselves, the default one their hash. This is why
    // only the default form can be checked piece by piece.
    if (legacy) argv.push_back("-l");
    EXPECT_EQ(run_program(argv, dir_->path()), 0);
    return read_file(dir_->path() / "update.sig");
  }
  static std::string sign(const std::string& trusted_comment, bool legacy = false,
                          const char* key = "a") {
    return base64_encode(sign_text(trusted_comment, legacy, key));
  }

  static TempDir* dir_;
};
TempDir* MinisignTest::dir_ = nullptr;

// Turns success into the text "ok", so a table can hold accepted and refused cases in one result
// column.
std::string message_of(const Status& s) { return s.ok() ? "ok" : s.error(); }

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesNamingTheVersion) {
  for (bool legacy : {false, true}) {
    std::string sig = sign("build:1\tnote:x\tversion:0.1.6", legacy);
    EXPECT_EQ(message_of(verify_update(data(), sig, pubkey(), "0.1.6", true)), "ok") << legacy;
    auto decoded = decode_signature(sig);
    EXPECT_TRUE(decoded.ok()) << (legacy ? "legacy" : "prehashed");
    // The error is already recorded; this skips reading a value that is not there and goes on to
    // the other form.
    if (!decoded.ok()) continue;
    EXPECT_EQ(decoded->prehashed, !legacy);
    EXPECT_EQ(decoded->trusted_comment, "build:1\tnote:x\tversion:0.1.6");
  }
}

// The verifier fed piece by piece agrees with the one-shot check, however
// the file is cut; the legacy form is checked over the whole file.
TEST_F(MinisignTest, VerifierFedInPiecesAgreesWithTheWholeFile) {
  const std::string original = data();
  std::string altered = original;
  // Flips the lowest bit of the sixth byte, turning the l in "installer" into an m; the length
  // stays the same.
  altered[5] = static_cast<char>(altered[5] ^ 0x01);
  const std::string changed = altered;
  for (bool legacy : {false, true}) {
    const std::string sig = sign("version:0.1.6", legacy);
    for (const std::string* file : {&original, &changed}) {
      const std::string expected = message_of(verify_update(*file, sig, pubkey(), "0.1.6", true));
      // Pins the one-shot result first, since two checks that agreed on a wrong answer would pass
      // the comparison below. The file is told apart by its address, so the loop has to go over
      // pointers to these two strings.
      EXPECT_EQ(expected, file == &original ? "ok" : kFailed);
      // Cuts at 0 and at the full size make one of the two pieces empty; a cut at 7 splits the 19
      // bytes into 7 and 12.
      for (std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{7}, file->size()}) {
        // The verifier gathers the pieces it is given, so each cut needs a new one.
        UpdateVerifier verifier(sig, pubkey());
        EXPECT_EQ(verifier.needs_whole_file(), legacy);
        verifier.add(std::string_view(*file).substr(0, cut));
        verifier.add(std::string_view(*file).substr(cut));
        EXPECT_EQ(message_of(verifier.finish(*file, "0.1.6", true)), expected)
            << legacy << " cut at " << cut;
      }
    }
  }
  // An undecodable signature does not stop construction or add; finish reports the decoding error.
  // Symbol 32 is the blank at offset 3 of the text.
  UpdateVerifier undecodable("not base64!", pubkey());
  EXPECT_FALSE(undecodable.decoded().ok());
  undecodable.add(data());
  EXPECT_EQ(message_of(undecodable.finish(data(), "0.1.6", true)), "Invalid symbol 32, offset 3.");
}

TEST_F(MinisignTest, SignedVersionRuleOnRealSignatures) {
  struct Case {
    std::string comment;
    std::string announced;
    bool require;
    std::string result;
  };
  // Leading v's on the signed version are ignored, but build metadata and pre-release parts count:
  // 0.1.6+b1 does not match 0.1.6. A missing field is refused only when the version is required.
  for (const Case& c : std::vector<Case>{
           {"version:v0.1.6", "0.1.6", true, "ok"},
           {"version:vv0.1.6", "0.1.6", true, "ok"},
           {"version:0.1.6+b1", "0.1.6", true, mismatch("0.1.6+b1", "0.1.6")},
           {"version:0.1.6+b1", "0.1.6+b1", true, "ok"},
           {"version:0.1.6-beta.1", "0.1.6", true, mismatch("0.1.6-beta.1", "0.1.6")},
           {"version:0.1.5", "0.1.6", true, mismatch("0.1.5", "0.1.6")},
           {"timestamp:1\tfile:update.bin", "0.1.6", true, kNoVersion},
           {"timestamp:1\tfile:update.bin", "0.1.6", false, "ok"},
           {"", "0.1.6", true, kNoVersion},
           {"xversion:0.1.6", "0.1.6", true, kNoVersion},  // the field must begin with "version:"
           {"version:0.1.6\tversion:0.1.7", "0.1.6", true, "ok"},  // the first field wins
           {"version:0.1.7\tversion:0.1.6", "0.1.6", true, mismatch("0.1.7", "0.1.6")},
           {"version:nightly", "nightly", true, "ok"},  // neither parses: identical texts
           {"version:v0.1.6", "v0.1.6", true, "ok"},    // announced unreadable: identical texts
           {"version:v0.1.6", "0.1.6.1", true, mismatch("v0.1.6", "0.1.6.1")},
           {"version:", "0.1.6", true, mismatch("", "0.1.6")},
           {"version: 0.1.9", "0.1.9", true, "ok"},  // blanks around the value are layout
           {"version:  0.1.9 \tfile:x", "0.1.9", true, "ok"},
           {"version: nightly", "nightly", true, "ok"},
           {"version: 0.1.8", "0.1.9", true, mismatch("0.1.8", "0.1.9")},
       }) {
    // Every comment is really signed with key a over the unchanged file, so the signature holds in
    // each row and the version rule alone decides the result.
    EXPECT_EQ(message_of(verify_update(data(), sign(c.comment), pubkey(), c.announced, c.require)),
              c.result)
        << '"' << c.comment << "\" vs " << c.announced;
  }
}

TEST_F(MinisignTest, RefusesOtherKeysAndChangedBytes) {
  for (bool legacy : {false, true}) {
    std::string sig = sign("version:0.1.6", legacy);
    // Key b's signature is well formed and names the right version. It must be reported as made
    // with a different key, not as a failed verification.
    EXPECT_EQ(message_of(verify_update(data(), sign("version:0.1.6", legacy, "b"), pubkey(),
                                       "0.1.6", true)),
              kDifferentKey);
    // For the 19 bytes these are offsets 0, 9 and 18: the first, a middle and the last byte.
    for (std::size_t at : {std::size_t{0}, data().size() / 2, data().size() - 1}) {
      std::string changed = data();
      changed[at] = static_cast<char>(changed[at] ^ 0x01);
      EXPECT_EQ(message_of(verify_update(changed, sig, pubkey(), "0.1.6", true)), kFailed) << at;
    }
    // A changed length must be caught too, both with a byte added at the end and with nothing left
    // of the file.
    EXPECT_EQ(message_of(verify_update(data() + "x", sig, pubkey(), "0.1.6", true)), kFailed);
    EXPECT_EQ(message_of(verify_update("", sig, pubkey(), "0.1.6", true)), kFailed);
  }
}

// The file's own signature does not cover the trusted comment; the global signature covers both.
// Without checking it, anyone could rewrite the signed version.
TEST_F(MinisignTest, RefusesAlteredTrustedCommentAndGlobalSignature) {
  std::string text = sign_text("build:1\tversion:0.1.5");
  std::string altered = text;
  // The 13 characters are "version:0.1.5", so only one digit changes. The check below announces
  // 0.1.6 to match the altered comment, which leaves the signature as the only ground for refusal.
  altered.replace(altered.find("version:0.1.5"), 13, "version:0.1.6");
  EXPECT_EQ(message_of(verify_update(data(), base64_encode(altered), pubkey(), "0.1.6", true)),
            kFailed);

  // A flipped bit in the global signature (line 4).
  std::size_t l3 = text.find('\n', text.find('\n', text.find('\n') + 1) + 1);
  auto global = base64_decode(text.substr(l3 + 1, text.size() - l3 - 2));
  ASSERT_TRUE(global.ok());
  (*global)[0] = static_cast<char>((*global)[0] ^ 0x01);
  std::string flipped = text.substr(0, l3 + 1) + base64_encode(*global) + "\n";
  EXPECT_EQ(message_of(verify_update(data(), base64_encode(flipped), pubkey(), "0.1.5", true)),
            kFailed);
  // The unaltered text passes, which shows that the two refusals above come from the edits.
  EXPECT_EQ(message_of(verify_update(data(), base64_encode(text), pubkey(), "0.1.5", true)), "ok");
}

TEST_F(MinisignTest, AcceptsCarriageReturnLineEndsAndNoFinalLineFeed) {
  std::string text = sign_text("version:0.1.6");
  std::string crlf;
  // The trusted comment line gets a carriage return as well. The global signature covers that
  // comment, so acceptance shows that the carriage return is not taken as part of it.
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_EQ(message_of(verify_update(data(), base64_encode(crlf), pubkey(), "0.1.6", true)), "ok");
  std::string bare = text.substr(0, text.size() - 1);
  EXPECT_EQ(message_of(verify_update(data(), base64_encode(bare), pubkey(), "0.1.6", true)), "ok");
  std::string pub = read_file(dir_->path() / "a.pub");
  EXPECT_TRUE(decode_public_key(base64_encode(pub.substr(0, pub.size() - 1))).ok());
}

TEST_F(MinisignTest, RefusesMalformedSignatureText) {
  std::string text = sign_text("version:0.1.6");
  // Splits the signature into its four lines without line ends, so that each row below can spoil
  // one line and keep the others valid.
  std::size_t l1 = text.find('\n'), l2 = text.find('\n', l1 + 1), l3 = text.find('\n', l2 + 1);
  std::string line1 = text.substr(0, l1), line2 = text.substr(l1 + 1, l2 - l1 - 1),
              line3 = text.substr(l2 + 1, l3 - l2 - 1),
              line4 = text.substr(l3 + 1, text.size() - l3 - 2);
  std::string tagged = line2;
  // Four base64 characters hold three bytes, so this also overwrites the first byte of the key id
  // after the two-byte algorithm. The expected result is still the unsupported algorithm, not a
  // different key.
  tagged.replace(0, 4, "RXgA");  // decodes to "Ex\0": an unknown algorithm, same length
  struct Case {
    std::string name;
    std::string signature_b64;
    std::string result;
  };
  // The rows fail at successive layers: the outer base64, the UTF-8 text, then the lines. Dropping
  // four characters from a line takes away three whole bytes, so it stays valid base64 and only
  // its length is wrong; the asterisk keeps the length and breaks the encoding.
  for (const Case& c : std::vector<Case>{
           {"not base64", "not base64!", "Invalid symbol 32, offset 3."},
           {"bad length", "QUJDR", "Invalid input length: 5"},
           {"not utf-8", base64_encode("\xff\xfe\n"),
            "The signature " + base64_encode("\xff\xfe\n") +
                " could not be decoded, please check if it is a valid base64 string. The signature "
                "must be the "
                "contents of the `.sig` file made when the installer was packaged, given as a "
                "string."},
           {"empty", "", kInvalid},
           {"three lines", base64_encode(line1 + "\n" + line2 + "\n" + line3 + "\n"), kInvalid},
           {"line 2 short",
            base64_encode(line1 + "\n" + line2.substr(4) + "\n" + line3 + "\n" + line4 + "\n"),
            kInvalid},
           {"line 2 not base64",
            base64_encode(line1 + "\n*" + line2.substr(1) + "\n" + line3 + "\n" + line4 + "\n"),
            kInvalid},
           {"line 3 prefix",
            base64_encode(line1 + "\n" + line2 + "\ntrusted: version:0.1.6\n" + line4 + "\n"),
            kInvalid},
           {"line 4 short",
            base64_encode(line1 + "\n" + line2 + "\n" + line3 + "\n" + line4.substr(4) + "\n"),
            kInvalid},
           {"algorithm", base64_encode(line1 + "\n" + tagged + "\n" + line3 + "\n" + line4 + "\n"),
            kUnsupported},
       }) {
    EXPECT_EQ(message_of(verify_update(data(), c.signature_b64, pubkey(), "0.1.6", true)), c.result)
        << c.name;
  }
}

TEST_F(MinisignTest, RefusesMalformedPublicKey) {
  std::string pub = read_file(dir_->path() / "a.pub");
  std::size_t lf = pub.find('\n');
  // The key line is 56 characters: 2 bytes of algorithm, 8 of key id and 32 of key make 42, and
  // every 3 bytes take 4 characters.
  std::string line1 = pub.substr(0, lf), line2 = pub.substr(lf + 1, 56);
  std::string sig = sign("version:0.1.6");
  std::string other_alg = line2;
  other_alg.replace(0, 4, "RXgA");
  struct Case {
    std::string name;
    std::string pubkey_b64;
    std::string result;
  };
  // The short key keeps 52 characters, or 39 of the 42 bytes. The last row lengthens the comment
  // line to the key line's 56 characters and must still pass, so the key cannot be picked out by
  // line length.
  for (const Case& c : std::vector<Case>{
           {"not base64", "RWT?", "Invalid symbol 63, offset 3."},
           {"bad padding", "RWQ", "Invalid padding"},
           {"one line", base64_encode(line1 + "\n"), kInvalid},
           {"short key", base64_encode(line1 + "\n" + line2.substr(0, 52) + "\n"), kInvalid},
           {"algorithm", base64_encode(line1 + "\n" + other_alg + "\n"), kUnsupported},
           {"56-character comment", base64_encode(line1 + "X\n" + line2 + "\n"), "ok"},
       }) {
    EXPECT_EQ(message_of(verify_update(data(), sig, c.pubkey_b64, "0.1.6", true)), c.result)
        << c.name;
  }
}

// Needs no minisign, hence no fixture. A malformed key makes verify_update refuse even a good
// signature, as the test above shows, so the built-in one is decoded here.
TEST(ShippedKey, BuildSettingDecodesToAKey) {
  auto key = decode_public_key(build::kUpdatePubkey);
  EXPECT_TRUE(key.ok()) << key.error();
}

// Fields are separated by tabs only. An empty value differs from no field at all: the first leads
// to a version mismatch, the second to the missing-version error or, where none is required, to
// acceptance.
TEST(SignedVersionField, FindsFirstVersionField) {
  EXPECT_EQ(signed_version_field("a:1\tversion:0.1.6\tb:2"), "0.1.6");
  EXPECT_EQ(signed_version_field("version:"), "");
  EXPECT_EQ(signed_version_field("a version:0.1.6"), std::nullopt);
  EXPECT_EQ(signed_version_field("a:1 version:0.1.6"),
            std::nullopt);  // blanks do not separate fields
  EXPECT_EQ(signed_version_field(""), std::nullopt);
}

}  // namespace
}  // namespace keyloom::updater
