// Release signatures in the minisign format, checked with libsodium.
//
// The public key is base64 of a two-line minisign public key file; the signature is base64
// of a four-line minisign signature file. "Ed" signs the file itself, "ED" its BLAKE2b-512
// digest; the global signature binds the trusted comment, whose "version:" item, when there
// is one, must name the announced version. Pure function; any thread.
#pragma once

#include <string_view>

#include "base/result.h"

namespace velmora {

// Success when `file` carries a valid signature for `announced_version`; else the failure text.
Result<void> verify_update_signature(std::string_view file, std::string_view signature_text,
                                     std::string_view pubkey_text, std::string_view announced_version);

}  // namespace velmora
