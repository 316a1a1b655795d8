// NTLM credentials turned into the Latin-1 that libcurl's NTLM reads, over each field (the
// expected bytes in octal escapes, which end after three digits where hex ones run on).
#include "outbound/auth/ntlm_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velmora::backend::auth {
namespace {

struct Case {
  std::string_view name;
  std::string_view text;
  NtlmField field;
  std::optional<std::string_view> want;
};

TEST(NtlmLatin1, EachFieldInTheBytesLibcurlTakes) {
  using F = NtlmField;
  const Case cases[] = {
      {"ASCII as written", "Domain\\User_1.x", F::UserName, "Domain\\User_1.x"},
      {"empty", "", F::Password, ""},
      {"password letters kept small", "Grüße", F::Password, "Gr\374\337e"},
      {"domain letters kept small", "Bücher", F::Domain, "B\374cher"},
      {"user name small letters as capitals", "Jörg Åsa", F::UserName, "J\326rg \305sa"},
      {"ß has no single capital", "Strauß", F::UserName, "Strau\337"},
      {"÷ is no letter", "a÷b", F::UserName, "a\367b"},
      {"signs and the top of Latin-1", "\xC2\xA0§ÿ", F::Password, "\240\247\377"},
      {"ÿ in a user name", "Zoÿ", F::UserName, std::nullopt},
      {"µ in a user name", "µ", F::UserName, std::nullopt},
      {"euro sign", "pass€", F::Password, std::nullopt},
      {"Latin Extended", "Łukasz", F::UserName, std::nullopt},
      {"emoji", "key🔑", F::Domain, std::nullopt},
      {"NUL would end the text", std::string_view("a\0b", 3), F::Password, std::nullopt},
      {"cut sequence", "a\xC3", F::Password, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const auto got = ntlm_latin1(c.text, c.field);
    EXPECT_EQ(got, c.want ? std::optional<std::string>(*c.want) : std::nullopt);
  }
}

}  // namespace
}  // namespace velmora::backend::auth
