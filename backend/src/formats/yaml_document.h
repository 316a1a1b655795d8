// YAML text as a document tree, built straight from yaml-cpp's parser events.
//
// yaml-cpp parses; this file builds the tree, because the caps must hold while it grows: an
// alias stands for a copy of the node it names, so each alias is charged what that copy
// holds: its values, the bytes of its texts and keys, and its levels of nesting below the
// place it is used. An alias that would pass kMaxImportValues, kMaxImportExpandedBytes or
// kMaxImportDepth (or one alias too many, kMaxYamlAliases) stops the parse at once, before
// anything is copied. An "alias bomb" thus costs the few values read before it goes off,
// never its expansion, and the tree that is built stays within the import's own size.
//
// Plain scalars take the types of the YAML 1.2 core schema (null, true/false, integers,
// floats); quoted ones stay text. Map keys are text; a map or a list used as a key is
// refused, since JSON has no such key. The merge key "<<" is applied. Only the first
// document of the text is read. Texts that are not valid UTF-8 have the bad bytes replaced.
// Pure; any thread.
#pragma once

#include <string_view>

#include "base/result.h"
#include "formats/model.h"

namespace velmora::backend::formats {

Result<Value> parse_yaml(std::string_view text);

}  // namespace velmora::backend::formats
