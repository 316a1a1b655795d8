// The caller's views of a prepared request (prepared_request.h) as the send actions answer
// them: the prepare's `data` and a send outcome's `sent`. Both show the caller's copy, so a
// value the caller may not see is masked. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include "sending/prepared_request.h"

namespace velmora::backend::sending {

// request_prepare's `data`, the caller's copy: {method, url, headers, body, masked,
// curl_auth, unresolved, auth_error[, auth_debug]}. A form-data body made here carries its
// bytes as `content_base64`, to be sent as they are, unless the copy is masked (the bytes
// hold the clear values; a masked request never goes out from this computer).
nlohmann::ordered_json prepared_json(const Prepared& prepared);

// The `sent` of a send outcome, the caller's copy: {method, url, headers, body (text or null)}.
nlohmann::ordered_json sent_json(const Prepared& prepared);

}  // namespace velmora::backend::sending
