// How a request head says its body is delimited, checked before any of it is read.
//
// RFC 9112 §6: a request carries at most one of Content-Length and
// Transfer-Encoding, one Content-Length value, and chunked as its final (here: only)
// transfer coding; HTTP/1.0 has no transfer codings at all (§6.1), so an HTTP/1.0
// request that names one has faulty framing. Anything else could be read two ways by
// two parties on the road (request smuggling), so it is refused instead of guessed at.
#pragma once

#include <optional>

#include "httpd/message.h"

namespace velmora::backend::httpd {

// Nothing when the head's framing is clear; otherwise why it is refused:
// UnclearLength (400) for two lengths, a list of lengths, or a length beside
// Transfer-Encoding, or chunked not last; CodingInHttp10 (400) for
// Transfer-Encoding in an HTTP/1.0 request; UnknownCoding (501) for codings
// before chunked.
std::optional<Refusal> framing_refusal(const RequestHead& head);

}  // namespace velmora::backend::httpd
