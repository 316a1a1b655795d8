// check_head: what the agent's server makes of a request head before any handler sees it:
// whether it answers the request itself (400, 417, 505), how the body is framed
// (http/body_framing.h), whether a 100 Continue is owed, and whether the connection stays open.
#pragma once

#include "agent/request_reader.h"
#include "http/body_framing.h"

namespace velmora::agent {

enum class HeadVerdict {
  Accept,               // handed to the handler
  BadRequest,           // 400: the framing headers cannot be trusted
  ExpectationFailed,    // 417: an Expect other than 100-continue
  VersionNotSupported,  // 505: a version above 1.1
};

struct HeadCheck {
  HeadVerdict verdict = HeadVerdict::Accept;
  BodyFraming framing;
  bool expects_continue = false;  // the interim 100 is owed before the body is read
  bool keep_alive = true;         // the connection may carry another request after the reply
};

HeadCheck check_head(const RequestHead& head);

}  // namespace velmora::agent
