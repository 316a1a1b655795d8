// Digest and NTLM as the cloud sends them: real exchanges with loopback servers that issue
// the challenge and check the answer, whose checks are first pinned to published vectors
// (RFC 7616 §3.9.1 for Digest, MS-NLMP §4.2.4 for the NTLMv2 key).
#define OPENSSL_SUPPRESS_DEPRECATED  // MD4, which NTLM needs, is only in the low-level interface
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/md4.h>

#include <map>

#include "auth/test_fields.h"
#include "base/ascii.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "loopback_replies.h"
#include "outbound/auth/codecs.h"
#include "outbound/auth/crypto.h"
#include "outbound/client.h"

namespace velmora::backend::outbound {
namespace {

using velmora::testing::RawServer;
using velmora::testing::WireRequest;

// ---- Digest (RFC 7616) -------------------------------------------------------------------

// The parameters of an "Authorization: Digest a=b, c="d"" header.
std::map<std::string, std::string> digest_parameters(std::string_view header) {
  std::map<std::string, std::string> out;
  // Another scheme gives an empty map, which the server below treats as a request without an
  // answer.
  if (header.rfind("Digest ", 0) != 0) return out;
  header.remove_prefix(7);
  while (!header.empty()) {
    while (!header.empty() && (header.front() == ' ' || header.front() == ',')) header.remove_prefix(1);
    const std::size_t eq = header.find('=');
    // Text without an equals sign cannot be a parameter and ends the reading, so what was found
    // before it is kept.
    if (eq == std::string_view::npos) break;
    std::string name(header.substr(0, eq));
    header.remove_prefix(eq + 1);
    std::string value;
    // A quoted value runs to the closing quote, so a comma or an equals sign inside it, as in
    // uri="/dir/index.html?x=1", does not split it.
    if (!header.empty() && header.front() == '"') {
      header.remove_prefix(1);
      const std::size_t close = header.find('"');
      value = std::string(header.substr(0, close));
      // With no closing quote the value has taken all the rest, and emptying the header ends the
      // loop.
      header.remove_prefix(close == std::string_view::npos ? header.size() : close + 1);
    } else {
      // An unquoted value such as nc=00000001 stops at the comma, which stays in place for the
      // skipping of separators at the top of the loop.
      const std::size_t comma = header.find(',');
      value = std::string(header.substr(0, comma));
      header.remove_prefix(comma == std::string_view::npos ? header.size() : comma);
    }
    // If a name is repeated, the last value wins.
    out[name] = value;
  }
  return out;
}

// RFC 7616 §3.4.1 with qop "auth": H(H(user:realm:password):nonce:nc:cnonce:qop:H(method:uri)).
std::string digest_response(std::string_view algorithm, const std::string& user, const std::string& realm,
                            const std::string& password, const std::string& method, const std::string& uri,
                            const std::string& nonce, const std::string& nc, const std::string& cnonce) {
  // SHA-256 has to be spelled exactly like this. Any other name is computed with MD5.
  const auth::Digest d = algorithm == "SHA-256" ? auth::Digest::Sha256 : auth::Digest::Md5;
  // The inner hashes go into the outer one as hexadecimal text and not as raw bytes, so each step
  // encodes before it returns.
  auto h = [&](const std::string& s) { return hex_encode(auth::digest(d, s)); };
  // The qop is fixed to "auth" here, so a caller has to check that the client really sent that
  // value.
  return h(h(user + ":" + realm + ":" + password) + ":" + nonce + ":" + nc + ":" + cnonce +
           ":auth:" + h(method + ":" + uri));
}

TEST(DigestVerifier, MatchesTheRfc7616Example) {
  // Both algorithms get the same inputs, so the two expected values differ by the hash alone: 32
  // hexadecimal digits for MD5 and 64 for SHA-256.
  const std::string nonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
  const std::string cnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";
  EXPECT_EQ(digest_response("MD5", "Mufasa", "http-auth@example.org", "Circle of Life", "GET", "/dir/index.html", nonce,
                            "00000001", cnonce),
            "8ca523f5e9506fed4657c9700eebdbec");
  EXPECT_EQ(digest_response("SHA-256", "Mufasa", "http-auth@example.org", "Circle of Life", "GET", "/dir/index.html",
                            nonce, "00000001", cnonce),
            "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
}

// Challenges every request without a valid Digest answer for Mufasa / "Circle of Life".
RawServer::Handler digest_server(std::string algorithm) {
  // The algorithm is captured by value because the handler runs after this function has returned.
  return [algorithm](int fd, RawServer& server) {
    // The challenge is the same for every request, so an answer can be checked without remembering
    // which connection was challenged.
    const std::string realm = "velmora-tests", nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093", opaque = "5ccc069c403eba";
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      // The map is not const because operator[] is used below. A parameter the client left out
      // reads as an empty string and fails its comparison with the expected value.
      auto p = digest_parameters(req.header("authorization"));
      // The method is the request line up to its first space, "POST" for "POST /private HTTP/1.1".
      // It is part of the hash, so it is taken from what was received.
      const std::string method = req.request_line().substr(0, req.request_line().find(' '));
      // The uri parameter has to equal the request target with its query. Without that comparison,
      // a hash made for one target would be accepted on another.
      const bool valid = !p.empty() && p["username"] == "Mufasa" && p["realm"] == realm && p["nonce"] == nonce &&
                         p["uri"] == target_of(req) && p["opaque"] == opaque && p["qop"] == "auth" &&
                         p["response"] == digest_response(algorithm, "Mufasa", realm, "Circle of Life", method,
                                                          p["uri"], nonce, p["nc"], p["cnonce"]);
      if (valid) {
        // The body is echoed so that a test can see whether it arrived together with the accepted
        // answer.
        velmora::testing::send_all(fd, reply("200 OK", "Content-Type: text/plain\r\n", "welcome " + req.body));
      } else {
        // A missing and a wrong answer get the same challenge, so it is up to the client to stop
        // after its credentials were refused.
        velmora::testing::send_all(
            fd, reply("401 Unauthorized",
                      "WWW-Authenticate: Digest realm=\"" + realm + "\", qop=\"auth\", algorithm=" + algorithm +
                          ", nonce=\"" + nonce + "\", opaque=\"" + opaque + "\"\r\n",
                      "no"));
      }
      req = {};
    }
  };
}

// A POST with a body makes the exchange harder than a GET: the body has to be there again once the
// challenge is answered. The password is the one credential that varies between the tests.
Request digest_request(const std::string& url, std::string password) {
  Request r;
  r.method = "POST";
  r.url = url;
  r.headers = {{"Content-Type", "text/plain"}};
  r.body = "body";
  r.server_auth = ServerAuth::Digest;
  r.username = "Mufasa";
  r.password = std::move(password);
  return r;
}

TEST(DigestExchange, AnswersTheChallengeWithMd5AndSha256) {
  for (std::string algorithm : {"MD5", "SHA-256"}) {
    SCOPED_TRACE(algorithm);
    // A new server for each algorithm keeps the count of requests to one exchange.
    RawServer server(digest_server(algorithm));
    Outcome o = send(digest_request(server.url("/dir/index.html?x=1"), "Circle of Life"), loopback_allowed());
    ASSERT_TRUE(o) << o.error().message;
    EXPECT_EQ(o->http.status, 200);
    // The echo is "welcome " plus the body, so the request that was let in still carried the
    // payload.
    EXPECT_EQ(o->http.body, "welcome body");
    EXPECT_EQ(server.requests().size(), 2u);  // the challenge, then the answer
  }
}

TEST(DigestExchange, AWrongPasswordEndsInTheServersRefusal) {
  RawServer server(digest_server("MD5"));
  Outcome o = send(digest_request(server.url("/private"), "wrong"), loopback_allowed());
  // A refused password is a completed exchange and not a failed send, so the outcome holds the
  // server's own 401 with its body.
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->http.status, 401);
  EXPECT_EQ(o->http.body, "no");
}

TEST(DigestExchange, CredentialsStayWithTheirOrigin) {
  // This server is declared first because the handler of the next one refers to it. Locals are
  // destroyed in reverse order, so it outlives that handler.
  RawServer other(digest_server("MD5"));
  // A 307 keeps the method and the body, so the same POST goes on to the second server. Both
  // servers are on loopback, and the differing port is what makes the origin a different one.
  RawServer first([&](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      velmora::testing::send_all(fd,
                                 reply("307 Temporary Redirect", "Location: " + other.url("/private") + "\r\n", ""));
      req = {};
    }
  });
  Outcome o = send(digest_request(first.url("/start"), "Circle of Life"), loopback_allowed());
  ASSERT_TRUE(o) << o.error().message;
  // The second server would accept these credentials and answer 200, so a 401 means that it never
  // got them. It also shows that the redirect was followed, since the first server sends nothing
  // but 307, and so the loop below has requests to look at.
  EXPECT_EQ(o->http.status, 401);
  for (const WireRequest& r : other.requests()) EXPECT_FALSE(r.has_header("authorization"));
}

// ---- NTLM (MS-NLMP) ----------------------------------------------------------------------

// UTF-8 text (the tests' own, all in the Basic Multilingual Plane) as UTF-16LE bytes.
std::string utf16le(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length: below 0x80 one byte, below 0xE0 two, otherwise three.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    // A two-byte lead carries 5 bits of the character and a three-byte lead carries 4. The mask
    // removes the length marker.
    std::uint32_t unit = length == 1 ? lead : lead & (length == 2 ? 0x1F : 0x0F);
    // Each following byte adds 6 bits. For "ö", the bytes C3 B6, this gives 0x03 shifted left by
    // 6, plus 0x36, which is 0xF6 and is written as F6 00.
    for (std::size_t k = 1; k < length; ++k) unit = (unit << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
    i += length;
  }
  return out;
}

std::string from_utf16le(std::string_view bytes) {
  std::string out;
  // The bytes are read in pairs, low byte first, and an odd byte at the end is left out. Each unit
  // is taken as a whole character, which holds for the Basic Multilingual Plane.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(bytes[i]), high = static_cast<unsigned char>(bytes[i + 1]);
    append_utf8(out, static_cast<std::uint32_t>(low | (high << 8)));
  }
  return out;
}

// Unicode's simple upper case, as the server applies it to the user name, for the letters
// these tests use (ASCII and Latin-1).
std::string upper(std::string_view utf8) {
  // In UTF-16 each of these letters is one unit with a high byte of zero, so ASCII and Latin-1 can
  // be raised by the same subtraction: "ö" goes from F6 to D6.
  std::string units = utf16le(utf8);
  for (std::size_t i = 0; i < units.size(); i += 2) {
    const auto c = static_cast<unsigned char>(units[i]);
    // 0xF7 is the division sign in the middle of the letters. 0xFF is left out because the upper
    // case of "ÿ" lies outside Latin-1.
    const bool small = (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    // The high byte has to be zero. Otherwise U+0161, whose low byte is the same as that of "a",
    // would be changed as well.
    if (small && units[i + 1] == 0) units[i] = static_cast<char>(c - 0x20);
  }
  return from_utf16le(units);
}

std::string md4(std::string_view data) {
  unsigned char out[MD4_DIGEST_LENGTH];
  MD4(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
  // The result is the 16 raw bytes, as the key of the next step needs them. The test encodes them
  // to hexadecimal just for comparing.
  return std::string(reinterpret_cast<char*>(out), sizeof out);
}

// MS-NLMP §3.3.2: NTOWFv2 = HMAC-MD5(MD4(UTF-16LE(password)), UTF-16LE(UPPER(user) + domain)).
std::string ntowf_v2(std::string_view password, std::string_view user, std::string_view domain) {
  // The user name is raised to upper case and the domain goes in as given, so the letter case of
  // the domain changes the key.
  return auth::hmac(auth::Digest::Md5, md4(utf16le(password)), utf16le(upper(user) + std::string(domain)));
}

TEST(NtlmVerifier, MatchesTheMsNlmpKeys) {
  // The two steps are pinned apart: a failure here points to the UTF-16 conversion or to MD4, and
  // a failure in the next line alone points to the upper case or the HMAC.
  EXPECT_EQ(hex_encode(md4(utf16le("Password"))), "a46ecfd7d3e5be03630ec990b6f5164d");
  EXPECT_EQ(hex_encode(ntowf_v2("Password", "User", "Domain")), "0cf446880e611facb7821b2f543912ed");
}

// NTLM writes its numbers with the low byte first, so 12 becomes 0C 00.
std::string le16(std::uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(std::uint32_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
          static_cast<char>(v >> 24)};
}
std::uint32_t read_le(std::string_view b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Reading starts at the highest byte and shifts it up, so 02 00 00 00 gives 2.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
std::string security_buffer(std::string_view message, std::size_t at) {
  // A field descriptor is a two-byte length, a second two-byte length that is passed over here,
  // and a four-byte offset counted from the start of the message.
  const std::uint32_t length = read_le(message, at, 2), offset = read_le(message, at + 4, 4);
  return offset + length <= message.size() ? std::string(message.substr(offset, length)) : std::string();
}

// The challenge is fixed so that the answer can be checked from this constant. It contains no zero
// byte, so building the string from a literal keeps all eight bytes.
const std::string kServerChallenge = "\x01\x23\x45\x67\x89\xab\xcd\xef";

// MS-NLMP §2.2.1.2 CHALLENGE_MESSAGE with target information and extended session security
// (NTLMSSP_NEGOTIATE_EXTENDED_SESSIONSECURITY), which is what makes libcurl answer with NTLMv2.
std::string challenge_message() {
  const std::string target_name = utf16le("DOMAIN");
  // Each entry is a two-byte id, a two-byte length in bytes and the value. "DOMAIN" and "SERVER"
  // have six letters each, which makes 12 bytes in UTF-16. The entry with id 0 and length 0 closes
  // the list.
  const std::string target_info =
      le16(2) + le16(12) + utf16le("DOMAIN") + le16(1) + le16(12) + utf16le("SERVER") + le16(0) + le16(0);
  const std::uint32_t flags = 0x00000001 | 0x00000004 | 0x00000200 | 0x00008000 | 0x00010000 | 0x00080000 | 0x00800000;
  // The fixed part is 8 bytes of signature, 4 of type, 8 for the target name descriptor, 4 of
  // flags, 8 of challenge, 8 zeros and 8 for the target information descriptor, 48 in all. The
  // name therefore starts at 48 and, being 12 bytes long, puts the information at 60. A field
  // added to the header has to be added to this number.
  const std::uint32_t header = 48;
  // The length 8 is given explicitly because the signature includes its terminating zero, which a
  // plain literal would lose.
  return std::string("NTLMSSP\0", 8) + le32(2) + le16(static_cast<std::uint16_t>(target_name.size())) +
         le16(static_cast<std::uint16_t>(target_name.size())) + le32(header) + le32(flags) + kServerChallenge +
         std::string(8, '\0') + le16(static_cast<std::uint16_t>(target_info.size())) +
         le16(static_cast<std::uint16_t>(target_info.size())) +
         le32(header + static_cast<std::uint32_t>(target_name.size())) + target_name + target_info;
}

struct Account {
  std::string user, domain, password;  // UTF-8, as the user typed them
};

// The three-step handshake on one kept-alive connection, checked as a Windows server does:
// only the account's user (in any letter case) in its domain with its password gets in.
RawServer::Handler ntlm_server(Account account = {"User", "Domain", "Password"}) {
  return [account](int fd, RawServer& server) {
    WireRequest req;
    while (velmora::testing::read_request(fd, req)) {
      server.record(req);
      // A header of another scheme, or one that does not decode, leaves the message empty. It then
      // counts as type 0 and gets the bare NTLM offer that starts the handshake.
      const std::string header = req.header("authorization");
      std::string message;
      if (header.rfind("NTLM ", 0) == 0)
        if (auto decoded = base64::decode(header.substr(5))) message = *decoded;
      // The type is the four bytes after the eight-byte signature, so 12 bytes are needed before
      // it can be read.
      const std::uint32_t type = message.size() >= 12 ? read_le(message, 8, 4) : 0;
      if (type == 1) {
        velmora::testing::send_all(
            fd,
            reply("401 Unauthorized", "WWW-Authenticate: NTLM " + base64::encode(challenge_message()) + "\r\n", ""));
      } else if (type == 3) {
        // The answer has its descriptors at fixed places: the NTLMv2 response at 20, the domain at
        // 28 and the user at 36.
        const std::string nt = security_buffer(message, 20);
        const std::string domain = from_utf16le(security_buffer(message, 28));
        const std::string user = from_utf16le(security_buffer(message, 36));
        // The response is a 16-byte proof followed by data the client chose. The proof must equal
        // the HMAC-MD5 of the server challenge plus that data, under the key of the account. An
        // NTLMv1 response is exactly 24 bytes, so the length check turns it away, and it comes
        // first because the cuts at 16 rely on it.
        const bool valid = nt.size() > 24 && upper(user) == upper(account.user) && domain == account.domain &&
                           auth::hmac(auth::Digest::Md5, ntowf_v2(account.password, user, domain),
                                      kServerChallenge + nt.substr(16)) == nt.substr(0, 16);
        // The greeting repeats the user name as it came over the wire and not as the account has
        // it, so a test can see what the client sent.
        velmora::testing::send_all(fd, valid ? reply("200 OK", "Content-Type: text/plain\r\n", "hello " + user)
                                             : reply("401 Unauthorized", "WWW-Authenticate: NTLM\r\n", "no"));
      } else {
        velmora::testing::send_all(fd, reply("401 Unauthorized", "WWW-Authenticate: NTLM\r\n", "no"));
      }
      req = {};
    }
  };
}

TEST(NtlmExchange, AnswersTheChallengeWithNtlmV2) {
  RawServer server(ntlm_server());
  Request r;
  r.url = server.url("/ntlm");
  r.server_auth = ServerAuth::Ntlm;
  // The string holds one backslash. The client has to split at it, since the server compares the
  // domain and the user as separate fields.
  r.username = "Domain\\User";
  r.password = "Password";
  Outcome o = send(r, loopback_allowed());
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->http.status, 200);
  EXPECT_EQ(o->http.body, "hello User");
  // This has to be checked before the second send, which may open a connection of its own.
  EXPECT_EQ(server.connections(), 1) << "the handshake needs one connection";

  // The password is the one thing changed in the request, so the 401 can come from nothing else.
  r.password = "wrong";
  Outcome refused = send(r, loopback_allowed());
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_EQ(refused->http.status, 401);
}

// The request with the credentials the NTLM scheme makes from the settings as typed.
Request scheme_request(const std::string& url, nlohmann::json settings) {
  // The settings go through the real NTLM scheme, so the tests that use this cover the making of
  // the credentials together with their sending.
  auth::TestFields fields(std::move(settings));
  const auth::AuthResult a = auth::authorize("ntlm", fields, {}, {});
  // This function returns a value, so the fatal ASSERT form cannot be used and the code goes on
  // after a failure. The error text is read only when the expectation fails.
  EXPECT_FALSE(a.error) << *a.error;
  Request r;
  r.url = url;
  r.server_auth = ServerAuth::Ntlm;
  // The request has no field for the domain, so the scheme has to have put it into the user name.
  r.username = a.username;
  r.password = a.password;
  return r;
}

TEST(NtlmExchange, NonAsciiCredentialsMatchTheServersNtlmV2Answer) {
  // The account is in lower case and the user types "Jörg", so the exchange also depends on both
  // sides raising the name in the same way.
  RawServer server(ntlm_server({"jörg", "Bücher", "Grüße"}));
  Outcome o =
      send(scheme_request(server.url("/ntlm"), {{"username", "Jörg"}, {"password", "Grüße"}, {"domain", "Bücher"}}),
           loopback_allowed());
  ASSERT_TRUE(o) << o.error().message;
  EXPECT_EQ(o->http.status, 200);
  // The server makes its key from "JÖRG". The name on the wire already has the "Ö" raised, while
  // the ASCII letters stay as typed.
  EXPECT_EQ(o->http.body, "hello JÖrg");

  Outcome refused =
      send(scheme_request(server.url("/ntlm"), {{"username", "Jörg"}, {"password", "Grüsse"}, {"domain", "Bücher"}}),
           loopback_allowed());
  ASSERT_TRUE(refused) << refused.error().message;
  EXPECT_EQ(refused->http.status, 401);
}

}  // namespace
}  // namespace velmora::backend::outbound
