// Secret values taken back out of the texts a send leaves behind.
//
// A viewer may send with secrets they cannot read, and a target that echoes its request
// (or reflects a header) would hand the clear value back; so would a failure that quotes
// the address or the host it could not reach (a URL that does not parse, a name that does
// not resolve, a TLS handshake, a refused redirect). Every text of the SendResponse the
// viewer receives (headers, cookies, body, the body's bytes, addresses, redirects), the
// failure's message and the `sent` copy get the mask in place of each withheld value and
// of each clear header value that went out where the viewer's copy shows a mask (a Basic
// pair, a token, a signature). Matching ignores the case of ASCII letters, since hosts
// come back lower-cased. This stops plain echoes; a target that transforms what it
// received (encodes, hashes, splits it) can still reveal a secret, which only not sending
// viewers' secrets to unsaved targets would prevent.
//
// History keeps no secret in clear for anyone: the address that went out and the failure's
// text of every caller's entry, the owner's too, have every secret-type value masked (the
// stored request keeps its {{name}} references, so a later send loses nothing). The
// response itself is kept as the caller received it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sending/prepared_request.h"
#include "sending/send_record.h"

namespace velmora::backend::sending {

// The clear texts to take out of what a viewer receives, longest first; empty when the
// caller may see everything.
std::vector<std::string> scrub_list(const Prepared& prepared, const Sources& sources);

// The clear texts a history entry may not hold for any caller: every secret-type value
// of the send's environment and globals, and everything scrub_list names; longest first.
std::vector<std::string> history_scrub_list(const Prepared& prepared, const Sources& sources);

// `text` with every text of `secrets`, in any letter case, replaced by the mask.
std::string scrub_text(std::string text, const std::vector<std::string>& secrets);

// `response` (a SendResponse) with every text of `secrets` replaced by the mask.
void scrub_response(nlohmann::ordered_json& response, const std::vector<std::string>& secrets);

// Every text of a JSON value (a `sent` copy, a failure) with `secrets` replaced by the mask.
void scrub_json(nlohmann::ordered_json& value, const std::vector<std::string>& secrets);

// The entry's address, its failure's text and the addresses of its response (where it
// ended, the redirects) with `secrets` replaced by the mask.
void scrub_history(HistoryRecord& record, const std::vector<std::string>& secrets);

}  // namespace velmora::backend::sending
