// AWS Signature Version 4 against AWS's published numbers: the Signature Version 4 test
// suite read from its publisher's own files (2015-08-30, AKIDEXAMPLE, us-east-1, service
// "service"; the cases signed otherwise on purpose are listed with the reason), the IAM
// ListUsers example and its signing key, and the S3 GET Object example.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/ascii.h"
#include "outbound/auth/aws_sigv4.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/schemes.h"
#include "support/outside_data.h"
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

// One case of the suite, read from its files: the request as it would be on the wire
// (.req) and what signing it must give (.creq, .sts, .authz).
struct SuiteCase {
  std::string name;
  std::string method;
  std::string target;
  std::vector<Pair> headers;
  std::string body;
  std::string canonical_request;
  std::string string_to_sign;
  std::string authorization;
};

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Lines end in LF in the suite's files; a line that starts with white space continues
// the header above it.
SuiteCase read_case(const std::filesystem::path& folder) {
  SuiteCase c;
  c.name = folder.filename().string();
  const std::string req = file_text(folder / (c.name + ".req"));
  const std::size_t head_end = req.find("\n\n");
  std::istringstream head(req.substr(0, head_end));
  std::string line;
  std::getline(head, line);
  c.method = line.substr(0, line.find(' '));
  c.target = line.substr(c.method.size() + 1, line.rfind(' ') - c.method.size() - 1);
  while (std::getline(head, line)) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t') && !c.headers.empty()) {
      c.headers.back().value += "\n" + line;
      continue;
    }
    const std::size_t colon = line.find(':');
    c.headers.push_back({line.substr(0, colon), line.substr(colon + 1)});
  }
  if (head_end != std::string::npos) c.body = req.substr(head_end + 2);
  c.canonical_request = file_text(folder / (c.name + ".creq"));
  c.string_to_sign = file_text(folder / (c.name + ".sts"));
  c.authorization = file_text(folder / (c.name + ".authz"));
  return c;
}

// The cases this signer signs differently on purpose, and why.
const std::map<std::string, std::string, std::less<>> kNotCovered = {
    {"get-header-value-multiline",
     "a header folded over lines cannot be sent: a line break in a header value is refused before signing"},
    {"post-sts-header-after",
     "a session token is always signed (the suite's other form, post-sts-header-before), never added after"},
    {"get-space",
     "the suite puts a raw space on the wire; a request carries it as %20, which every service but S3 signs "
     "encoded again (SuitePathsWithSpaceAndUtf8 checks the suite's own canonical form)"},
    {"get-utf8",
     "the suite puts raw UTF-8 on the wire; a request carries it percent-encoded, which every service but S3 "
     "signs encoded again (SuitePathsWithSpaceAndUtf8 checks the suite's own canonical form)"},
};

// Where the suite's own files disagree: the .creq signs the .req as it stands, Content-Length
// included, while the .sts and the signature were made from other headers: without
// Content-Length, and for -parameters with "charset=utf8" for the .req's "charset=utf-8" (its
// .authz still names content-length among the signed headers). The canonical request is
// checked from the .req, the string to sign and the signature from those other headers.
const std::map<std::string, std::vector<Pair>, std::less<>> kSignedFromOtherHeaders = {
    {"post-x-www-form-urlencoded",
     {{"Content-Type", "application/x-www-form-urlencoded"}, {"Host", "example.amazonaws.com"}}},
    {"post-x-www-form-urlencoded-parameters",
     {{"Content-Type", "application/x-www-form-urlencoded; charset=utf8"}, {"Host", "example.amazonaws.com"}}},
};

std::string signature_of(std::string_view authorization) {
  return std::string(authorization.substr(authorization.rfind("Signature=")));
}

TEST(AwsSigV4, TheTestSuitesOwnFiles) {
  VELMORA_SKIP_WITHOUT(velmora::testing::kSigV4Suite);
  const std::filesystem::path suite = velmora::testing::kSigV4Suite.path() / "aws-sig-v4-test-suite";
  std::vector<std::filesystem::path> folders;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(suite)) {
    if (entry.is_regular_file() && entry.path().extension() == ".req") folders.push_back(entry.path().parent_path());
  }
  std::sort(folders.begin(), folders.end());
  ASSERT_GE(folders.size(), 30u) << "the suite is read from " << suite;
  std::set<std::string> seen;
  for (const auto& folder : folders) {
    SuiteCase c = read_case(folder);
    seen.insert(c.name);
    if (kNotCovered.contains(c.name)) continue;
    SCOPED_TRACE(c.name);
    nlohmann::json settings = suite_settings();
    RequestView request;
    request.method = c.method;
    std::string host;
    for (const Pair& h : c.headers) {
      // The signer writes the date and the token itself, from the send's time and the settings.
      if (equals_ignore_case(h.key, "X-Amz-Date")) continue;
      if (equals_ignore_case(h.key, "X-Amz-Security-Token")) {
        settings["sessionToken"] = h.value;
        continue;
      }
      if (equals_ignore_case(h.key, "Host")) host = h.value;
      request.headers.push_back(h);
    }
    request.url = "https://" + host + c.target;
    request.body = c.body;
    AuthResult r = sign(settings, request, kSuiteTime);
    ASSERT_FALSE(r.error) << *r.error;
    EXPECT_EQ(r.debug["canonical_request"], c.canonical_request);
    if (auto other = kSignedFromOtherHeaders.find(c.name); other != kSignedFromOtherHeaders.end()) {
      request.headers = other->second;
      r = sign(settings, request, kSuiteTime);
      EXPECT_EQ(r.debug["string_to_sign"], c.string_to_sign);
      EXPECT_EQ(signature_of(header(r, "Authorization")), signature_of(c.authorization));
      continue;
    }
    EXPECT_EQ(r.debug["string_to_sign"], c.string_to_sign);
    EXPECT_EQ(header(r, "Authorization"), c.authorization);
    EXPECT_EQ(header(r, "X-Amz-Date"), "20150830T123600Z");
    EXPECT_FALSE(header_value(r.headers, "X-Amz-Content-Sha256")) << "only S3 requires the payload header";
  }
  for (const auto& [name, why] : kNotCovered) EXPECT_TRUE(seen.contains(name)) << name << " is no longer in the suite";
}

// Every service but S3 signs the path normalised; S3 signs its key exactly as written.
TEST(AwsSigV4, PathNormalisationByService) {
  struct Case {
    std::string_view url, normalised, s3;
  };
  const Case cases[] = {
      {"https://h.test//", "/", "//"},
      {"https://h.test//example//", "/example/", "//example//"},
      {"https://h.test/a//b///c", "/a/b/c", "/a//b///c"},
      {"https://h.test/a/./b/../c/", "/a/c/", "/a/c/"},
      {"https://h.test/", "/", "/"},
      {"https://h.test", "/", "/"},
      {"https://h.test/key%2Fwith/slash", "/key%252Fwith/slash", "/key%2Fwith/slash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    auto url = url::parse(c.url);
    ASSERT_TRUE(url);
    EXPECT_EQ(sigv4_canonical_uri(*url, false), c.normalised);
    EXPECT_EQ(sigv4_canonical_uri(*url, true), c.s3);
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
