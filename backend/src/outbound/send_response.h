// The JSON records of an outbound exchange, in the field order the web client reads:
// `SendResponse` for a response, and the `error` member of a send outcome for a failure.
#pragma once

#include <nlohmann/json.hpp>

#include "outbound/client.h"

namespace velmora::backend::outbound {

// status, status_text, headers, cookies, content_type, is_text, body, body_base64, size,
// body_size, truncated, time_ms, timings, remote_ip, final_url, redirects.
nlohmann::ordered_json send_response_json(const Response& response);

// {code, message}.
nlohmann::ordered_json failure_json(const Failure& failure);

}  // namespace velmora::backend::outbound
