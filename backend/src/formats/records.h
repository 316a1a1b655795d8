// The client's request and authorisation records as JSON, exactly as the web client makes
// and saves them: `ClientRequest` with its rows and body, and `RequestAuth` with its type
// and ten settings objects, members in the client's order.
//
// request_to_json writes what the store saves; request_from_json reads a stored or
// restored record back, taking defaults for what is missing or of the wrong type and never
// refusing it. default_auth and normalize_auth follow the client's functions of the same
// names. Pure; any thread.
#pragma once

#include <string_view>

#include "formats/model.h"

namespace velmora::backend::formats {

// The seven methods a request may have, in the client's order.
inline constexpr std::string_view kHttpMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"};
bool is_http_method(std::string_view method);

bool is_body_mode(std::string_view mode);
bool is_raw_language(std::string_view language);

// A complete `RequestAuth` of `type` (taken as given) with every setting at its default.
Value default_auth(std::string_view type = "inherit");

// The defaults of the record's type with every member of the record over them: an object
// member is merged over the default settings object of that name, member by member, each
// known setting held to its default's type (texts from any value, flags and lists only
// from their own kind); a settings member that is not an object is ignored; members the
// defaults do not know are kept. Anything that is not an object counts as absent.
Value normalize_auth(const Value& record);

// Every secret setting of all ten types blanked, not only the active type's, since every
// type's settings are stored: for copies that leave the people who may see secrets. A
// setting that is exactly one variable reference ("{{token}}") holds no secret and stays.
void blank_auth_secrets(Value& auth);

// A request with every default and the given method.
Request new_request(std::string_view method = "GET");

Value request_to_json(const Request& request);
Request request_from_json(const Value& record);

}  // namespace velmora::backend::formats
