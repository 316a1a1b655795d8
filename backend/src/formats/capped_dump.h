// A document value written out as JSON text, as Value::dump writes it, that stops as soon as
// the text passes a limit: a value's text can be far larger than the value (each line of a
// deeply nested one is indented by its depth), so its size is known only by writing it.
// Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "formats/model.h"

namespace velmora::backend::formats {

// `value` with `indent` spaces a level (compact when it is not positive), or nothing when its text
// would pass `limit` bytes.
std::optional<std::string> capped_dump(const Value& value, int indent, std::size_t limit);

}  // namespace velmora::backend::formats
