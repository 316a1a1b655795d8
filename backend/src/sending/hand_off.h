// Handing a prepared request (prepared_request.h) on: whether it may go out at all, as
// every route answers it, and the request the outbound client (the cloud) sends. Pure; any
// thread.
#pragma once

#include "base/result.h"
#include "outbound/client.h"
#include "sending/prepared_request.h"

namespace velmora::backend::sending {

// Success when a prepared request may go out; else why not, as the local routes answer it
// too: names without a value ("unresolved_variables"), then an authorisation that could not
// be built ("auth_error").
Result<void, outbound::Failure> check_sendable(const Prepared& prepared);

// The request for the outbound client (the cloud), in clear, with Digest or NTLM for libcurl.
outbound::Request outbound_request(const Prepared& prepared);

}  // namespace velmora::backend::sending
