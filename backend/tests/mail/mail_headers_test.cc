// Mail heads refuse control characters in every value; names are made into text
// that cannot break a line.
#include <gtest/gtest.h>

#include "mail/headers.h"

namespace velmora::backend {
namespace {

// Checks two treatments of text bound for a mail's head. mail_head joins name and value pairs into
// lines and fails as a whole if one pair is unfit, whereas one_line and quoted_name return changed
// text, with line breaks turned into spaces. The tests call these functions directly with tables
// of inputs and share no state.
TEST(MailHeadersTest, EveryValueWithAControlCharacterIsRefused) {
  struct Case {
    std::string_view name, field, value, want_error;
  };
  // The NUL row passes its length of 3, since a bare literal would end at "a" and look harmless.
  const Case cases[] = {
      {"a line feed", "Subject", "Ops\nBcc: everyone@x", "The Subject header holds a control character."},
      {"a carriage return", "Subject", "Ops\rBcc: everyone@x", "The Subject header holds a control character."},
      {"a tab", "To", "a@example.com\t", "The To header holds a control character."},
      {"a NUL", "To", std::string_view("a\0b", 3), "The To header holds a control character."},
      {"DEL", "From", "Velmora\x7f", "The From header holds a control character."},
      {"a name with a colon", "Bcc:", "x", "\"Bcc:\" is not a mail header name."},
      {"an empty name", "", "x", "\"\" is not a mail header name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The bad pair stands second, so a check of the first field alone would not pass.
    const MailHeader fields[] = {{"To", "ada@example.com"}, {c.field, c.value}};
    auto head = mail_head(fields);
    ASSERT_FALSE(head.ok());
    EXPECT_EQ(head.error(), c.want_error);
  }

  const MailHeader fine[] = {{"To", "ada@example.com"}, {"Subject", "Grüße von \"Ops\""}};
  auto head = mail_head(fine);
  ASSERT_TRUE(head.ok());
  // Lines end in a bare \n, and UTF-8 letters and quotes go through unchanged.
  EXPECT_EQ(*head, "To: ada@example.com\nSubject: Grüße von \"Ops\"\n");
}

TEST(MailHeadersTest, NamesBecomeOneLineOfQuotedText) {
  struct Case {
    std::string_view name, text, one_line, quoted;
  };
  // Each break becomes one space and runs are not collapsed: "\r\n\r\n" gives four. U+2028, U+2029
  // and U+0085 also give one space each, though they take two or three bytes. Their literals are
  // split because a following b, c or d would be read as part of the hex escape.
  const Case cases[] = {
      {"plain", "Ops team", "Ops team", "\"Ops team\""},
      {"a header after a line feed", "Ops\nBcc: everyone@x", "Ops Bcc: everyone@x", "\"Ops Bcc: everyone@x\""},
      {"a fake link on a line of its own", "Ada\r\n\r\nhttp://evil.example/invite/x",
       "Ada    http://evil.example/invite/x", "\"Ada    http://evil.example/invite/x\""},
      {"Unicode line breaks",
       "a\xE2\x80\xA8"
       "b\xE2\x80\xA9"
       "c\xC2\x85"
       "d",
       "a b c d", "\"a b c d\""},
      {"quotes and backslashes", "say \"hi\" \\o/", "say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"other letters stay", "Équipe Ünïcode", "Équipe Ünïcode", "\"Équipe Ünïcode\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(one_line(c.text), c.one_line);
    // Quoting works on the one-line form, then puts a backslash before each quote and backslash.
    EXPECT_EQ(quoted_name(c.text), c.quoted);
  }
}

}  // namespace
}  // namespace velmora::backend
