// JWT against RFC 7515 appendix A.1 (HS256) and A.2 (RS256), and the scheme's rules: "alg"
// and "typ" written last, variables in the claims, where the token goes, and every refusal.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <memory>

#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/auth/jwt.h"
#include "outbound/auth/schemes.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

using Bn = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

Bn bn_of(std::string_view b64url) {
  const std::string bytes = *decode_base64_key(b64url);
  return Bn(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr),
            BN_free);
}
Bn bn() { return Bn(BN_new(), BN_free); }

std::string pem_of(EVP_PKEY* key, bool pkcs1) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  if (pkcs1) {
    PEM_write_bio_PrivateKey_traditional(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  } else {
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  }
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

// The appendix gives n, e and d; a PEM key needs the primes, which n, e and d determine
// (the factoring of RFC 8017's key recovery: a non-trivial square root of one modulo n).
Key rfc7515_key() {
  Bn n = bn_of(
      "ofgWCuLjybRlzo0tZWJjNiuSfb4p4fAkd_wWJcyQoTbji9k0l8W26mPddxHmfHQp-Vaw-4qPCJrcS2mJPMEzP1Pt0Bm4d4QlL-yRT-"
      "SFd2lZS-pCgNMsD1W_YpRPEwOWvG6b32690r2jZ47soMZo9wGzjb_7OMg0LOL-bSf63kpaSHSXndS5z5rexMdbBYUsLA9e-"
      "KXBdQOS-UTo7WTBEMa2R2CapHg665xsmtdVMTBQY4uDZlxvb3qCo5ZwKh9kG4LT6_I5IhlJH7aGhyxXFvUK-"
      "DWNmoudF8NAco9_h9iaGNj8q2ethFkMLs91kzk2PAcDTW9gb54h4FRWyuXpoQ");
  Bn e = bn_of("AQAB");
  Bn d = bn_of(
      "Eq5xpGnNCivDflJsRQBXHx1hdR1k6Ulwe2JZD50LpXyWPEAeP88vLNO97IjlA7_GQ5sLKMgvfTeXZx9SE-7YwVol2NXOoAJe46sui395IW_"
      "GO-pWJ1O0BkTGoVEn2bKVRUCgu-GjBVaYLU6f3l9kJfFNS3E0QbVdxzubSu3Mkqzjkn439X0M_V51gfpRLI9JYanrC4D4qAdGcopV_"
      "0ZHHzQlBjudU2QvXt4ehNYTCBr6XCLQUShb1juUO1ZdiYoFaFQT5Tw8bGUl_x_jTj3ccPDVZFD9pIuhLhBOneufuBiB4cS98l2SR_"
      "RQyGWSeWjnczT0QU91p1DhOVRuOopznQ");
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  Bn k = bn(), t = bn(), g = bn(), x = bn(), y = bn(), one = bn(), n1 = bn(), p = bn(), q = bn();
  BN_mul(k.get(), d.get(), e.get(), ctx.get());
  BN_sub_word(k.get(), 1);
  BN_one(one.get());
  BN_sub(n1.get(), n.get(), one.get());
  for (BN_ULONG base = 2; BN_is_zero(p.get()) && base < 100; ++base) {
    BN_copy(t.get(), k.get());
    BN_set_word(g.get(), base);
    while (!BN_is_odd(t.get())) {
      BN_rshift1(t.get(), t.get());
      BN_mod_exp(x.get(), g.get(), t.get(), n.get(), ctx.get());
      BN_mod_sqr(y.get(), x.get(), n.get(), ctx.get());
      if (BN_is_one(y.get()) && !BN_is_one(x.get()) && BN_cmp(x.get(), n1.get()) != 0) {
        BN_sub_word(x.get(), 1);
        BN_gcd(p.get(), x.get(), n.get(), ctx.get());
        break;
      }
    }
  }
  BN_div(q.get(), nullptr, n.get(), p.get(), ctx.get());
  Bn p1 = bn(), q1 = bn(), dp = bn(), dq = bn(), qi = bn();
  BN_sub(p1.get(), p.get(), one.get());
  BN_sub(q1.get(), q.get(), one.get());
  BN_mod(dp.get(), d.get(), p1.get(), ctx.get());
  BN_mod(dq.get(), d.get(), q1.get(), ctx.get());
  BN_mod_inverse(qi.get(), q.get(), p.get(), ctx.get());

  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
  OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi.get());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build.get());
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> pctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                   EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  EVP_PKEY_fromdata_init(pctx.get());
  EVP_PKEY_fromdata(pctx.get(), &key, EVP_PKEY_KEYPAIR, params);
  OSSL_PARAM_free(params);
  return Key(key, EVP_PKEY_free);
}

constexpr std::string_view kRfcPayload =
    "eyJpc3MiOiJqb2UiLA0KICJleHAiOjEzMDA4MTkzODAsDQogImh0dHA6Ly9leGFtcGxlLmNvbS9pc19yb290Ijp0cnVlfQ";

TEST(Jwt, Rfc7515AppendixA1Hs256) {
  EXPECT_EQ(base64url("{\"typ\":\"JWT\",\r\n \"alg\":\"HS256\"}"), "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9");
  EXPECT_EQ(base64url("{\"iss\":\"joe\",\r\n \"exp\":1300819380,\r\n \"http://example.com/is_root\":true}"),
            kRfcPayload);
  const std::string key =
      *decode_base64_key("AyM1SysPpbyDfgZld3umj1qzKObwVMkoqQ-EstJQLr_T-1qS0gZH75aKtMN3Yj0iPS4hcgUuTwjAzZr1Z9CAow");
  auto signature = jws_signature("HS256", "eyJ0eXAiOiJKV1QiLA0KICJhbGciOiJIUzI1NiJ9." + std::string(kRfcPayload), key);
  ASSERT_TRUE(signature) << signature.error();
  EXPECT_EQ(*signature, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
}

TEST(Jwt, Rfc7515AppendixA2Rs256InBothPemForms) {
  Key key = rfc7515_key();
  ASSERT_TRUE(key);
  const std::string input = "eyJhbGciOiJSUzI1NiJ9." + std::string(kRfcPayload);
  const std::string want =
      "cC4hiUPoj9Eetdgtv3hF80EGrhuB__dzERat0XF9g2VtQgr9PJbu3XOiZj5RZmh7AAuHIm4Bh-0Qc_lF5YKt_"
      "O8W2Fp5jujGbds9uJdbF9CUAr7t1"
      "dnZcAcQjbKBYNX4BAynRFdiuB--f_nZLgrnbyTyWzO75vRK5h6xBArLIARNPvkSjtQBMHlb1L07Qe7K0GarZRmB_eSN9383LcOLn6_dO--xi12jz"
      "DwusC-eOkHWEsqtFZESc6BfI7noOPqvhJ1phCnvWh6IeYI2w9QOYEUipUTI8np6LbgGY9Fs98rqVt5AXLIhWkWywlVmtVrBp0igcN_"
      "IoypGlUPQGe"
      "77Rw";
  for (bool pkcs1 : {false, true}) {
    SCOPED_TRACE(pkcs1 ? "PKCS#1" : "PKCS#8");
    const std::string pem = pem_of(key.get(), pkcs1);
    EXPECT_NE(pem.find(pkcs1 ? "BEGIN RSA PRIVATE KEY" : "BEGIN PRIVATE KEY"), std::string::npos);
    auto signature = jws_signature("RS256", input, pem);
    ASSERT_TRUE(signature) << signature.error();
    EXPECT_EQ(*signature, want);
  }
}

std::vector<std::string> parts_of(const std::string& token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = token.find('.', start)) != std::string::npos; start = dot + 1) {
    parts.push_back(token.substr(start, dot - start));
  }
  parts.push_back(token.substr(start));
  return parts;
}

std::string decoded(const std::string& part) { return *decode_base64_key(part); }

TEST(Jwt, AlgAndTypAreWrittenLastSoNoHeaderFieldCanChangeThem) {
  sending::Sources sources;
  sources.local["user"] = "ada";
  TestFields fields({{"algorithm", "HS384"},
                     {"secret", "top secret"},
                     {"header", "{\"alg\": \"none\", \"kid\": \"k1\", \"typ\": \"JOSE\"}"},
                     {"payload", "{\n  \"sub\": \"{{user}}\",\n  \"iat\": {{$timestamp}}\n}"}},
                    &sources);
  AuthResult r = jwt(fields);
  ASSERT_FALSE(r.error) << *r.error;
  ASSERT_EQ(r.headers.size(), 1u);
  ASSERT_TRUE(r.headers[0].value.starts_with("Bearer "));
  const auto parts = parts_of(r.headers[0].value.substr(7));
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(decoded(parts[0]), "{\"kid\":\"k1\",\"alg\":\"HS384\",\"typ\":\"JWT\"}");
  const auto claims = nlohmann::json::parse(decoded(parts[1]));
  EXPECT_EQ(claims["sub"], "ada");
  EXPECT_EQ(claims["iat"], 1440938160);  // the send's moment, fixed_values()
  EXPECT_EQ(parts[2], base64url(hmac(Digest::Sha384, "top secret", parts[0] + "." + parts[1])));
  EXPECT_EQ(r.debug["header"], decoded(parts[0]));
  EXPECT_EQ(r.debug.dump().find("top secret"), std::string::npos);
}

TEST(Jwt, TokenGoesInTheHeaderOrTheQuery) {
  TestFields header_fields({{"secret", "s"}, {"prefix", ""}, {"payload", "{}"}});
  AuthResult plain = jwt(header_fields);
  ASSERT_EQ(plain.headers.size(), 1u);
  EXPECT_EQ(parts_of(plain.headers[0].value).size(), 3u) << "an empty prefix sends the token alone";

  TestFields query_fields({{"secret", "s"}, {"addTo", "query"}, {"queryParam", "jwt"}, {"payload", "{}"}});
  AuthResult query = jwt(query_fields);
  EXPECT_TRUE(query.headers.empty());
  ASSERT_EQ(query.query.size(), 1u);
  EXPECT_EQ(query.query[0].key, "jwt");

  TestFields base64_fields({{"secret", "c2VjcmV0"}, {"secretBase64", true}, {"payload", "{}"}});
  AuthResult b64 = jwt(base64_fields);
  const auto parts = parts_of(b64.headers[0].value.substr(7));
  EXPECT_EQ(parts[2], base64url(hmac(Digest::Sha256, "secret", parts[0] + "." + parts[1])));
}

TEST(Jwt, Rs256WithAFreshKeyVerifies) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  TestFields fields({{"algorithm", "RS512"}, {"secret", pem_of(key.get(), false)}, {"payload", "{\"a\":1}"}});
  AuthResult r = jwt(fields);
  ASSERT_FALSE(r.error) << *r.error;
  const auto parts = parts_of(r.headers[0].value.substr(7));
  const std::string input = parts[0] + "." + parts[1];
  const std::string signature = decoded(parts[2]);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  ASSERT_EQ(EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha512(), nullptr, key.get()), 1);
  EXPECT_EQ(EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                             reinterpret_cast<const unsigned char*>(input.data()), input.size()),
            1);
}

TEST(Jwt, SettingsThatCannotSign) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> ec(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_RSA_gen(1024), EVP_PKEY_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_PrivateKey(bio.get(), rsa.get(), EVP_aes_128_cbc(), nullptr, 0, nullptr, const_cast<char*>("pass"));
  char* data = nullptr;
  const std::string encrypted(data, static_cast<std::size_t>(BIO_get_mem_data(bio.get(), &data)));
  const std::string unreadable =
      "The private key could not be read: paste an unencrypted RSA key in PEM form (-----BEGIN PRIVATE KEY----- or "
      "-----BEGIN RSA PRIVATE KEY-----).";
  struct Case {
    std::string_view name;
    nlohmann::json settings;
    std::string error;
  };
  const Case cases[] = {
      {"unknown algorithm",
       {{"algorithm", "none"}, {"secret", "s"}},
       "The JWT algorithm \"none\" is not known; choose HS256, HS384, HS512, RS256, RS384 or RS512."},
      {"payload not JSON",
       {{"secret", "s"}, {"payload", "{\"a\": }"}},
       "The JWT payload is not valid JSON (at character 7)."},
      {"payload with a number past a double",
       {{"secret", "s"}, {"payload", "{\"exp\": 1e400}"}},
       "The JWT payload is not valid JSON (at character 13)."},
      {"header with a number past a double",
       {{"secret", "s"}, {"header", "{\"n\": -9e999}"}, {"payload", "{}"}},
       "The extra JWT header is not valid JSON (at character 12)."},
      {"payload not an object", {{"secret", "s"}, {"payload", "[1, 2]"}}, "The JWT payload must be a JSON object."},
      {"header not an object",
       {{"secret", "s"}, {"header", "\"x\""}, {"payload", "{}"}},
       "The extra JWT header must be a JSON object."},
      {"no secret", {{"payload", "{}"}}, "Enter the secret for the JWT signature."},
      {"secret not base64",
       {{"secret", "***"}, {"secretBase64", true}, {"payload", "{}"}},
       "The JWT secret is marked as base64 but is not valid base64."},
      {"no private key",
       {{"algorithm", "RS256"}, {"secret", " \n"}, {"payload", "{}"}},
       "Enter the private key (PEM) for the JWT signature."},
      {"not a key",
       {{"algorithm", "RS256"},
        {"secret", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----"},
        {"payload", "{}"}},
       unreadable},
      {"encrypted key", {{"algorithm", "RS256"}, {"secret", encrypted}, {"payload", "{}"}}, unreadable},
      {"not an RSA key",
       {{"algorithm", "RS256"}, {"secret", pem_of(ec.get(), false)}, {"payload", "{}"}},
       "The private key is not an RSA key."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    TestFields fields(c.settings);
    AuthResult r = jwt(fields);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(*r.error, c.error);
    EXPECT_TRUE(r.headers.empty());
    EXPECT_EQ(r.error->find("BEGIN PRIVATE KEY-----\nAAAA"), std::string::npos);
  }
}

}  // namespace
}  // namespace velmora::backend::auth
