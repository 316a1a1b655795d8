// multipart/form-data request bodies (RFC 7578), built whole in memory.
//
// Field and file names are written inside double quotes with `"`, CR and LF
// percent-encoded (as browsers do), so a name can never end its header line or quote
// early. The boundary is random per body.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "http/records.h"

namespace velmora {

struct MultipartBody {
  std::string boundary;
  std::string bytes;
  // "multipart/form-data; boundary=<boundary>"
  std::string content_type() const;
};

// One part per Part, in list order. Fails with the exact user text on the first part whose
// data is not valid base64 or whose content type is not a media type.
Result<MultipartBody> encode_multipart(const std::vector<Part>& parts);

// A type, "/", a subtype, optionally followed by "; name=value" parameters.
bool is_media_type(std::string_view text);

// `"`, CR and LF as %22, %0D, %0A; every other byte unchanged.
std::string escape_disposition_name(std::string_view name);

}  // namespace velmora
