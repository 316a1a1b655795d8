// AWS Signature Version 4 against AWS's published numbers: the cases of the Signature
// Version 4 test suite (2015-08-30, AKIDEXAMPLE, us-east-1, service "service"), the IAM
// ListUsers example and its signing key, and the S3 GET Object example.
#include <gtest/gtest.h>

#include "outbound/auth/aws_sigv4.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/schemes.h"
#include "test_fields.h"

namespace velmora::backend::auth {
namespace {

constexpr std::string_view kSecret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
constexpr std::int64_t kSuiteTime = 1440938160000;  // 20150830T123600Z

nlohmann::json suite_settings() {
  return {{"accessKey", "AKIDEXAMPLE"},
          {"secretKey", std::string(kSecret)},
          {"region", "us-east-1"},
          {"service", "service"}};
}

AuthResult sign(nlohmann::json settings, RequestView request, std::int64_t now_ms) {
  TestFields fields(std::move(settings));
  SigningValues values = fixed_values();
  values.now_ms = now_ms;
  return aws_sigv4(fields, request, values);
}

std::string header(const AuthResult& r, std::string_view name) { return header_value(r.headers, name).value_or(""); }

TEST(AwsSigV4, TheTestSuite) {
  struct Case {
    std::string_view name, method, url;
    std::vector<Pair> headers;
    std::string_view body, token, signed_headers, signature;
  };
  const Case cases[] = {
      {"get-vanilla",
       "GET",
       "https://example.amazonaws.com/",
       {},
       "",
       "",
       "host;x-amz-date",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-vanilla-empty-query-key",
       "GET",
       "https://example.amazonaws.com/?Param1=value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "a67d582fa61cc504c4bae71f336f98b97f1ea3c7a6bfe1b6e45aec72011b9aeb"},
      {"get-vanilla-query-order-key-case",
       "GET",
       "https://example.amazonaws.com/?Param2=value2&Param1=value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "b97d918cfa904a5beff61c982a1b6f458b799221646efd99d3219ec94cdf2500"},
      {"get-vanilla-query-order-key",
       "GET",
       "https://example.amazonaws.com/?Param1=value2&Param1=Value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "eedbc4e291e521cf13422ffca22be7d2eb8146eecf653089df300a15b2382bd1"},
      {"get-vanilla-query-order-value",
       "GET",
       "https://example.amazonaws.com/?Param1=value2&Param1=value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "5772eed61e12b33fae39ee5e7012498b51d56abc0abb7c60486157bd471c4694"},
      {"get-vanilla-query-order-encoded",
       "GET",
       "https://example.amazonaws.com/?Param-3=Value3&Param=Value2&%E1%88%B4=Value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "371d3713e185cc334048618a97f809c9ffe339c62934c032af5a0e595648fcac"},
      {"get-vanilla-query-unreserved",
       "GET",
       "https://example.amazonaws.com/?-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz=-._~"
       "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
       {},
       "",
       "",
       "host;x-amz-date",
       "9c3e54bfcdf0b19771a7f523ee5669cdf59bc7cc0884027167c21bb143a40197"},
      {"get-vanilla-utf8-query",
       "GET",
       "https://example.amazonaws.com/?\xE1\x88\xB4=bar",
       {},
       "",
       "",
       "host;x-amz-date",
       "2cdec8eed098649ff3a119c94853b13c643bcf08f8b0a1d91e12c9027818dd04"},
      {"get-unreserved",
       "GET",
       "https://example.amazonaws.com/-._~0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz",
       {},
       "",
       "",
       "host;x-amz-date",
       "07ef7494c76fa4850883e2b006601f940f8a34d404d0cfa977f52a65bbf5f24f"},
      {"get-relative",
       "GET",
       "https://example.amazonaws.com/example/..",
       {},
       "",
       "",
       "host;x-amz-date",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-relative-relative",
       "GET",
       "https://example.amazonaws.com/example1/example2/../..",
       {},
       "",
       "",
       "host;x-amz-date",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-slash-dot-slash",
       "GET",
       "https://example.amazonaws.com/./",
       {},
       "",
       "",
       "host;x-amz-date",
       "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31"},
      {"get-slash-pointless-dot",
       "GET",
       "https://example.amazonaws.com/./example",
       {},
       "",
       "",
       "host;x-amz-date",
       "ef75d96142cf21edca26f06005da7988e4f8dc83a165a80865db7089db637ec5"},
      {"get-header-value-trim",
       "GET",
       "https://example.amazonaws.com/",
       {{"My-Header1", " value1"}, {"My-Header2", " \"a   b   c\""}},
       "",
       "",
       "host;my-header1;my-header2;x-amz-date",
       "acc3ed3afb60bb290fc8d2dd0098b9911fcaa05412b367055dee359757a9c736"},
      {"get-vanilla-with-session-token",
       "GET",
       "https://example.amazonaws.com/",
       {},
       "",
       "6e86291e8372ff2a2260956d9b8aae1d763fbf315fa00fa31553b73ebf194267",
       "host;x-amz-date;x-amz-security-token",
       "07ec1639c89043aa0e3e2de82b96708f198cceab042d4a97044c66dd9f74e7f8"},
      {"post-vanilla",
       "POST",
       "https://example.amazonaws.com/",
       {},
       "",
       "",
       "host;x-amz-date",
       "5da7c1a2acd57cee7505fc6676e4e544621c30862966e37dddb68e92efbe5d6b"},
      {"post-vanilla-query",
       "POST",
       "https://example.amazonaws.com/?Param1=value1",
       {},
       "",
       "",
       "host;x-amz-date",
       "28038455d6de14eafc1f9222cf5aa6f1a96197d7deb8263271d420d138af7f11"},
      {"post-header-key-sort",
       "POST",
       "https://example.amazonaws.com/",
       {{"My-Header1", "value1"}},
       "",
       "",
       "host;my-header1;x-amz-date",
       "c5410059b04c1ee005303aed430f6e6645f61f4dc9e1461ec8f8916fdf18852c"},
      {"post-header-value-case",
       "POST",
       "https://example.amazonaws.com/",
       {{"My-Header1", "VALUE1"}},
       "",
       "",
       "host;my-header1;x-amz-date",
       "cdbc9802e29d2942e5e10b5bccfdd67c5f22c7c4e8ae67b53629efa58b974b7d"},
      {"post-x-www-form-urlencoded",
       "POST",
       "https://example.amazonaws.com/",
       {{"Content-Type", "application/x-www-form-urlencoded"}},
       "Param1=value1",
       "",
       "content-type;host;x-amz-date",
       "ff11897932ad3f4e8b18135d722051e5ac45fc38421b1da7b9d196a0fe09473a"},
      {"post-x-www-form-urlencoded-parameters",
       "POST",
       "https://example.amazonaws.com/",
       {{"Content-Type", "application/x-www-form-urlencoded; charset=utf8"}},
       "Param1=value1",
       "",
       "content-type;host;x-amz-date",
       "1a72ec8f64bd914b0e42e42607c7fbce7fb2c7465f63e3092b3b0d39fa77a6fe"},
      {"post-sts-header-before",
       "POST",
       "https://example.amazonaws.com/",
       {},
       "",
       "AQoDYXdzEPT//////////wEXAMPLEtc764bNrC9SAPBSM22wDOk4x4HIZ8j4FZTwdQWLWsKWHGBuFqwAeMicRXmxfpSPfIeoIYRqTflfKD8YU"
       "uwthAx7mSEI/qkPpKPi/kMcGdQrmGdeehM4IC1NtBmUpp2wUE8phUZampKsburEDy0KPkyQDYwT7WZ0wq5VSXDvp75YU9HFvlRd8Tx6q6fE8Y"
       "QcHNVXAkiY9q6d+xo0rKwT38xVqr7ZD0u0iPPkUL64lIZbqBAz+scqKmlzm8FDrypNC9Yjc8fPOLn9FX9KSYvKTr4rvx3iSIlTJabIQwj2ICC"
       "R/oLxBA==",
       "host;x-amz-date;x-amz-security-token",
       "85d96828115b5dc0cfc3bd16ad9e210dd772bbebba041836c64533a82be05ead"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    nlohmann::json settings = suite_settings();
    if (!c.token.empty()) settings["sessionToken"] = std::string(c.token);
    RequestView request;
    request.method = c.method;
    request.url = c.url;
    request.headers = c.headers;
    request.body = std::string(c.body);
    AuthResult r = sign(settings, request, kSuiteTime);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(header(r, "Authorization"),
              "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/"
              "aws4_request, SignedHeaders=" +
                  std::string(c.signed_headers) + ", Signature=" + std::string(c.signature));
    EXPECT_EQ(header(r, "X-Amz-Date"), "20150830T123600Z");
    EXPECT_EQ(header(r, "X-Amz-Security-Token"), c.token);
    EXPECT_FALSE(header_value(r.headers, "X-Amz-Content-Sha256")) << "only S3 requires the payload header";
  }
}

TEST(AwsSigV4, TheSuitesCanonicalFormsOfGetVanilla) {
  RequestView request;
  request.method = "GET";
  request.url = "https://example.amazonaws.com/";
  request.body = "";
  AuthResult r = sign(suite_settings(), request, kSuiteTime);
  EXPECT_EQ(r.debug["canonical_request"],
            "GET\n/\n\nhost:example.amazonaws.com\nx-amz-date:20150830T123600Z\n\nhost;x-amz-date\n"
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(r.debug["string_to_sign"],
            "AWS4-HMAC-SHA256\n20150830T123600Z\n20150830/us-east-1/service/aws4_request\n"
            "bb579772317eb040ac9ed261061d46c1f17a8133879d6129b6e1c25292927e63");
  EXPECT_EQ(r.debug["credential_scope"], "20150830/us-east-1/service/aws4_request");
  const std::string debug = r.debug.dump();
  EXPECT_EQ(debug.find(std::string(kSecret)), std::string::npos);
  EXPECT_EQ(debug.find(hex(sigv4_signing_key(kSecret, "20150830", "us-east-1", "service"))), std::string::npos);
}

// The suite writes these paths unencoded on the wire; its canonical URIs encode them once.
TEST(AwsSigV4, SuitePathsWithSpaceAndUtf8) {
  for (auto [uri, want] : {std::pair<std::string, std::string>{
                               "/example%20space/", "652487583200325589f1fba4c7e578f72c47cb61beeca81406b39ddec1366741"},
                           {"/%E1%88%B4", "8318018e0b0f223aa2bbf98705b62bb787dc9c0e678f255a891fd03141be5d85"}}) {
    SCOPED_TRACE(uri);
    SigV4Request request{"GET",
                         uri,
                         "",
                         {{"Host", "example.amazonaws.com"}, {"X-Amz-Date", "20150830T123600Z"}},
                         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};
    EXPECT_EQ(sigv4_sign(request, "AKIDEXAMPLE", kSecret, "us-east-1", "service", "20150830T123600Z").signature, want);
  }
  // Sent encoded, the path is encoded once more for every service but S3 (which signs it once).
  auto url = url::parse("https://example.amazonaws.com/example space/\xE1\x88\xB4/$x");
  EXPECT_EQ(sigv4_canonical_uri(*url, false), "/example%2520space/%25E1%2588%25B4/%24x");
  EXPECT_EQ(sigv4_canonical_uri(*url, true), "/example%20space/%E1%88%B4/%24x");
}

TEST(AwsSigV4, TheIamListUsersExampleWithTheServiceTakenFromTheHost) {
  EXPECT_EQ(hex(sigv4_signing_key(kSecret, "20150830", "us-east-1", "iam")),
            "c4afb1cc5771d871763a393e44b703571b55cc28424d1a5e86da6ed3c154a4b9");
  nlohmann::json settings = suite_settings();
  settings.erase("service");
  RequestView request;
  request.method = "GET";
  request.url = "https://iam.amazonaws.com/?Action=ListUsers&Version=2010-05-08";
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
  request.body = "";
  AuthResult r = sign(settings, request, kSuiteTime);
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(header(r, "Authorization"),
            "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/iam/aws4_request, "
            "SignedHeaders=content-type;host;x-amz-date, "
            "Signature=5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

TEST(AwsSigV4, TheS3GetObjectExampleSignsThePayloadHeader) {
  nlohmann::json settings = {{"accessKey", "AKIAIOSFODNN7EXAMPLE"},
                             {"secretKey", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"},
                             {"region", "us-east-1"}};
  RequestView request;
  request.method = "GET";
  request.url = "https://examplebucket.s3.amazonaws.com/test.txt";
  request.headers = {{"Range", "bytes=0-9"}, {"User-Agent", "not signed"}};
  request.body = "";
  AuthResult r = sign(settings, request, 1369353600000);  // 20130524T000000Z
  ASSERT_FALSE(r.error) << *r.error;
  EXPECT_EQ(header(r, "X-Amz-Content-Sha256"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(header(r, "Authorization"),
            "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20130524/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;range;x-amz-content-sha256;x-amz-date, "
            "Signature=f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41");
}

TEST(AwsSigV4, ServiceFromTheHost) {
  constexpr std::pair<std::string_view, std::string_view> kHosts[] = {
      {"abc123.execute-api.eu-west-1.amazonaws.com", "execute-api"},
      {"iam.amazonaws.com", "iam"},
      {"dynamodb.us-east-1.amazonaws.com", "dynamodb"},
      {"sqs.us-gov-west-1.amazonaws.com", "sqs"},
      {"examplebucket.s3.amazonaws.com", "s3"},
      {"examplebucket.s3.ap-south-1.amazonaws.com", "s3"},
      {"examplebucket.s3.dualstack.us-east-2.amazonaws.com", "s3"},
      {"s3-us-west-2.amazonaws.com", "s3"},
      {"ec2.cn-north-1.amazonaws.com.cn", "ec2"},
      {"EC2.US-EAST-1.AMAZONAWS.COM.", "ec2"},
      {"amazonaws.com", ""},
      {"api.example.com", ""},
      {"localhost", ""},
  };
  for (auto [host, service] : kHosts) {
    SCOPED_TRACE(std::string(host));
    EXPECT_EQ(sigv4_service_from_host(host), service);
  }
}

TEST(AwsSigV4, SettingsThatCannotSign) {
  RequestView request;
  request.method = "GET";
  request.url = "https://api.example.com/";
  request.body = "";
  struct Case {
    std::string_view name;
    nlohmann::json settings;
    bool body_known;
    std::string_view error;
  };
  const Case cases[] = {
      {"no keys", {{"region", "us-east-1"}}, true, "Enter the access key and the secret key for AWS Signature v4."},
      {"no service",
       {{"accessKey", "a"}, {"secretKey", "s"}},
       true,
       "Enter the AWS service name: it cannot be taken from the host \"api.example.com\"."},
      {"body made on this computer",
       {{"accessKey", "a"}, {"secretKey", "s"}, {"service", "execute-api"}},
       false,
       "AWS Signature v4 covers the request body, and a form-data or file body is only made from its files "
       "when the request is sent: it is signed then."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    RequestView r = request;
    if (!c.body_known) r.body.reset();
    AuthResult result = sign(c.settings, r, kSuiteTime);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, c.error);
    EXPECT_TRUE(result.headers.empty());
  }
}

}  // namespace
}  // namespace velmora::backend::auth
