// The head of an outgoing mail, and user text (names) made safe to put in a mail.
//
// Every header field goes through mail_head(), which refuses a value holding CR, LF
// or any other control character: one such byte would let a name add a header
// line (a Bcc to anyone) or start the body early. Names from users never reach it
// raw: they go through quoted_name() (subjects) or one_line() (bodies) first, so they
// read as text and cannot begin a line of their own, such as a fake first link.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::backend {

struct MailHeader {
  std::string_view name;  // e.g. "Subject"
  std::string_view value;
};

// "Name: value\n" for each field in order; an error naming the field when a value
// holds a control character (C0, DEL) or a name is not an RFC 5322 field name.
Result<std::string> mail_head(std::span<const MailHeader> fields);

// The text on one line: control characters and the Unicode line and paragraph
// separators become spaces.
std::string one_line(std::string_view text);

// one_line() in double quotation marks, with " and \ escaped: a name as a subject
// or a sentence shows it.
std::string quoted_name(std::string_view text);

}  // namespace velmora::backend
