// The signature builder: every algorithm and encoding against RFC 4231 / RFC 2202 HMAC and
// FIPS 180 digest vectors, the request placeholders, and how text and outputs are filled.
#include <gtest/gtest.h>

#include "base/ascii.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/schemes.h"
#include "outbound/auth/signature_builder.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

TEST(SignatureBuilder, EveryAlgorithmAndEncoding) {
  struct Case {
    std::string_view algorithm, encoding, key, text, want;
  };
  constexpr std::string_view kJefe = "what do ya want for nothing?";
  constexpr Case kCases[] = {
      // RFC 4231 test case 2, RFC 2202 test case 2.
      {"hmac-sha256", "hex", "Jefe", kJefe, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"hmac-sha512", "hex", "Jefe", kJefe,
       "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4"
       "b"
       "636e070a38bce737"},
      {"hmac-sha384", "hex", "Jefe", kJefe,
       "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
      {"hmac-sha1", "hex", "Jefe", kJefe, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {"hmac-md5", "hex", "Jefe", kJefe, "750c783e6ab0b503eaa86e310a5db738"},
      // FIPS 180 "abc"; the key is not used by plain digests.
      {"sha256", "hex", "ignored", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha512", "hex", "", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce8"
       "0e2a9ac94fa54ca49f"},
      {"sha1", "hex", "", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5", "hex", "", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      // The four encodings.
      {"hmac-sha1", "hex-upper", "Jefe", kJefe, "EFFCDF6AE5EB2FA2D27416D5F184DF9C259A7C79"},
      {"hmac-sha1", "base64", "Jefe", kJefe, "7/zfauXrL6LSdBbV8YTfnCWafHk="},
      {"hmac-sha1", "base64url", "Jefe", kJefe, "7_zfauXrL6LSdBbV8YTfnCWafHk"},
      {"hmac-sha512", "base64url", "Jefe", kJefe,
       "Fkt6e_z4GeLjlfvnO1bgo4e9ZCIugx_WECcM1-olBVSXWL91wFqZSm0DT2X48Ob9yuqxo01Ka0tjbgcKOLznNw"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.algorithm) + " " + std::string(c.encoding));
    EXPECT_EQ(sign_text(c.algorithm, c.encoding, c.key, c.text), c.want);
  }
  EXPECT_FALSE(sign_text("hmac-sha3", "hex", "k", "t"));
  EXPECT_FALSE(sign_text("sha256", "base32", "k", "t"));
}

RequestView checkout() {
  RequestView r;
  r.method = "POST";
  r.url = "https://api.example.com:8443/pg/v1/pay?mode=test&x=1#top";
  r.headers = {{"Content-Type", "application/json"}};
  r.body = "{\"amount\":100}";
  return r;
}

TEST(SignatureBuilder, PlaceholdersOfTheRequest) {
  Placeholders p = signature_placeholders(checkout(), fixed_values());
  EXPECT_EQ(p["method"], "POST");
  EXPECT_EQ(p["url"], "https://api.example.com:8443/pg/v1/pay?mode=test&x=1#top");
  EXPECT_EQ(p["path"], "/pg/v1/pay");
  EXPECT_EQ(p["query"], "mode=test&x=1");
  EXPECT_EQ(p["host"], "api.example.com:8443");
  EXPECT_EQ(p["body"], "{\"amount\":100}");
  EXPECT_EQ(p["bodySha256"], hex_encode(digest(Digest::Sha256, "{\"amount\":100}")));
  EXPECT_EQ(p["bodySha512"].size(), 128u);
  EXPECT_EQ(p["bodyMd5"], hex_encode(digest(Digest::Md5, "{\"amount\":100}")));
  EXPECT_EQ(p["bodyBase64"], "eyJhbW91bnQiOjEwMH0=");
  EXPECT_EQ(p["contentType"], "application/json");
  EXPECT_EQ(p["timestamp"], "1440938160");
  EXPECT_EQ(p["timestampMs"], "1440938160123");
  EXPECT_EQ(p["isoTimestamp"], "2015-08-30T12:36:00.123Z");
  EXPECT_EQ(p["date"], "Sun, 30 Aug 2015 12:36:00 GMT");
  EXPECT_EQ(p["nonce"], fixed_values().nonce);
  EXPECT_EQ(p["uuid"], fixed_values().uuid);
  EXPECT_EQ(p.size(), 17u);

  RequestView form;
  form.method = "GET";
  form.url = "http://example.com";
  form.body = "a=1";
  form.form_body = true;
  Placeholders q = signature_placeholders(form, fixed_values());
  EXPECT_EQ(q["path"], "/");
  EXPECT_EQ(q["host"], "example.com");
  EXPECT_EQ(q["contentType"], "application/x-www-form-urlencoded");

  RequestView unknown = checkout();
  unknown.body.reset();
  EXPECT_FALSE(signature_placeholders(unknown, fixed_values()).contains("body"));
}

TEST(SignatureBuilder, DefaultSettingsSignMethodPathTimestampAndBody) {
  TestFields fields(nlohmann::json{{"secret", "shh"}});
  AuthResult r = signature_builder(fields, checkout(), fixed_values());
  ASSERT_FALSE(r.error) << *r.error;
  const std::string text = "POST\n/pg/v1/pay\n1440938160\n{\"amount\":100}";
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0].key, "X-Signature");
  EXPECT_EQ(r.headers[0].value, hex_encode(hmac(Digest::Sha256, "shh", text)));
  EXPECT_EQ(r.headers[1].key, "X-Timestamp");
  EXPECT_EQ(r.headers[1].value, "1440938160");
  EXPECT_EQ(r.debug,
            nlohmann::ordered_json({{"algorithm", "hmac-sha256"}, {"encoding", "hex"}, {"string_to_sign", text}}));
  EXPECT_EQ(r.debug.dump().find("shh"), std::string::npos);
}

TEST(SignatureBuilder, TemplatesOutputsAndVariables) {
  sending::Sources sources;
  sources.environment["signingSecret"] = {"whsec", false};
  sources.environment["timestamp"] = {"a variable cannot replace the request's own timestamp", false};
  sources.environment["saltIndex"] = {"1", false};
  nlohmann::json settings = {
      {"algorithm", "hmac-sha256"},
      {"secret", "{{signingSecret}}"},
      {"stringToSign", "{{timestamp}}.{{body}}"},
      {"outputs",
       {{{"key", "X-Signature"}, {"value", "t={{timestamp}},v1={{signature}}"}, {"enabled", true}},
        {{"key", "X-Off"}, {"value", "{{signature}}"}, {"enabled", false}},
        {{"key", "X-Index"}, {"value", "{{ saltIndex }}"}, {"enabled", true}},
        {{"key", "  "}, {"value", "blank names are skipped"}, {"enabled", true}}}}};
  TestFields fields(settings, &sources);
  AuthResult r = signature_builder(fields, checkout(), fixed_values());
  ASSERT_FALSE(r.error) << *r.error;
  const std::string signature = hex_encode(hmac(Digest::Sha256, "whsec", "1440938160.{\"amount\":100}"));
  ASSERT_EQ(r.headers.size(), 2u);
  EXPECT_EQ(r.headers[0].value, "t=1440938160,v1=" + signature);
  EXPECT_EQ(r.headers[1].key, "X-Index");
  EXPECT_EQ(r.headers[1].value, "1");

  settings["addTo"] = "query";
  settings["algorithm"] = "sha256";  // the checkout template's form: no key
  settings["secret"] = "";
  TestFields query_fields(settings, &sources);
  AuthResult q = signature_builder(query_fields, checkout(), fixed_values());
  ASSERT_FALSE(q.error) << *q.error;
  EXPECT_TRUE(q.headers.empty());
  ASSERT_EQ(q.query.size(), 2u);
  EXPECT_EQ(q.query[0].value, "t=1440938160,v1=" + hex_encode(digest(Digest::Sha256, "1440938160.{\"amount\":100}")));
}

TEST(SignatureBuilder, SettingsThatCannotSign) {
  struct Case {
    std::string_view name;
    nlohmann::json settings;
    bool body_known;
    std::string_view error;
  };
  const Case cases[] = {
      {"unknown algorithm",
       {{"algorithm", "hmac-sha3"}, {"secret", "k"}},
       true,
       "The signature algorithm \"hmac-sha3\" is not known."},
      {"unknown encoding",
       {{"encoding", "base32"}, {"secret", "k"}},
       true,
       "The output encoding \"base32\" is not known; choose hex, hex-upper, base64 or base64url."},
      {"hmac without a key", {{"algorithm", "hmac-sha1"}}, true, "Enter the secret key for the hmac-sha1 signature."},
      {"key not base64",
       {{"secret", "not*base64"}, {"secretBase64", true}},
       true,
       "The secret key is marked as base64 but is not valid base64."},
      {"body made on this computer",
       {{"secret", "k"}, {"stringToSign", "{{ bodySha256 }}"}},
       false,
       "This signature covers the request body, and a form-data or file body is only made from its files "
       "when the request is sent: it is signed then."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    RequestView request = checkout();
    if (!c.body_known) request.body.reset();
    TestFields fields(c.settings);
    AuthResult r = signature_builder(fields, request, fixed_values());
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, c.error);
  }
  // A text that does not cover the body signs a body made elsewhere without complaint.
  RequestView request = checkout();
  request.body.reset();
  TestFields fields({{"secret", "c2VjcmV0"}, {"secretBase64", true}, {"stringToSign", "{{method}} {{path}}"}});
  AuthResult r = signature_builder(fields, request, fixed_values());
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(r.headers[0].value, hex_encode(hmac(Digest::Sha256, "secret", "POST /pg/v1/pay")));
}

}  // namespace
}  // namespace velmora::backend::auth
