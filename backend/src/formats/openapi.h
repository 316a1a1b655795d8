// OpenAPI 3.x and Swagger 2.0 documents as one collection and one environment.
//
// The collection is named after `info.title` ("Imported API" without one); every
// operation of the seven methods becomes a request, in a folder named after its first tag
// (operations without tags sit at the top). A request's URL is "{{baseUrl}}" followed by
// the path, with "{name}" written as "{{name}}"; query parameters become params (enabled
// when required) and the URL's query, header parameters headers; path-level and
// operation-level parameters are merged. The first media type of the body gives its mode.
// Security schemes give the collection's authorisation with "{{token}}"-style values, and
// the requests inherit it ("security: []" gives "none"). Response examples, or a sketch
// of the response schema, become saved examples. The environment, named like the
// collection, holds `baseUrl` from the first server and the variables the authorisation
// names, empty.
//
// References resolve inside the document only (refs.h). Pure; one thread at a time.
#pragma once

#include "formats/model.h"
#include "formats/reading.h"

namespace velmora::backend::formats {

enum class ApiDialect { OpenApi3, Swagger2 };

Bundle read_openapi(const Value& document, ApiDialect dialect, Reading& reading);

}  // namespace velmora::backend::formats
