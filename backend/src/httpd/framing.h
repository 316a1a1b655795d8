// How a request head says its body is delimited, checked before any of it is read: the
// body-length rule both servers share (http/body_framing.h), worded as the layer's refusals.
#pragma once

#include "base/result.h"
#include "httpd/message.h"

namespace velmora::backend::httpd {

// Success when the head's framing is clear; otherwise why it is refused: UnclearLength
// (400) for two lengths, a list of lengths, or a length beside Transfer-Encoding, or
// chunked not last; CodingInHttp10 (400) for Transfer-Encoding in an HTTP/1.0 request;
// UnknownCoding (501) for codings before chunked.
Result<void, Refusal> check_framing(const RequestHead& head);

}  // namespace velmora::backend::httpd
