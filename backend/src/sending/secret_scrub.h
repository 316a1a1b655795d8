// Withheld secrets taken back out of what a target answered a viewer.
//
// A viewer may send with secrets they cannot read, and a target that echoes its request
// (or reflects a header) would hand the clear value back. Every text of the SendResponse
// the viewer receives (headers, cookies, body, the body's bytes, addresses, redirects)
// gets the mask in place of each withheld value and of each clear header value that went
// out where the viewer's copy shows a mask (a Basic pair, a token, a signature). This
// stops plain echoes; a target that transforms what it received (encodes, hashes, splits
// it) can still reveal a secret, which only not sending viewers' secrets to unsaved
// targets would prevent.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sending/prepared_request.h"

namespace velmora::backend::sending {

// The clear texts to take out, longest first; empty when the caller may see everything.
std::vector<std::string> scrub_list(const Prepared& prepared, const Sources& sources);

// `response` (a SendResponse) with every text of `secrets` replaced by the mask.
void scrub_response(nlohmann::ordered_json& response, const std::vector<std::string>& secrets);

}  // namespace velmora::backend::sending
