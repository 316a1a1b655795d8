// The entry point of each authorisation scheme, one file each; authorize() picks one by type.
#pragma once

#include "outbound/auth/authorize.h"

namespace velmora::backend::auth {

AuthResult bearer(Fields& fields);
AuthResult basic(Fields& fields);
AuthResult api_key(Fields& fields);
AuthResult digest(Fields& fields);
AuthResult ntlm(Fields& fields);
AuthResult oauth1(Fields& fields, const RequestView& request, const SigningValues& values);
AuthResult oauth2(Fields& fields);
AuthResult jwt(Fields& fields);
AuthResult aws_sigv4(Fields& fields, const RequestView& request, const SigningValues& values);
AuthResult signature_builder(Fields& fields, const RequestView& request, const SigningValues& values);

// Leading and trailing ASCII white space removed (pasted tokens often carry a line break).
std::string trim_text(std::string_view text);

}  // namespace velmora::backend::auth
