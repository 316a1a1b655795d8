// Collection files of the interchange format, versions 2.0 and 2.1: read either, write 2.1.
//
// Reading: the `item` tree (an entry with an `item` list is a folder, one with `request` a
// request; a request may be a bare URL), URLs from `url.raw` or their parts, headers and
// query rows (`disabled` gives `enabled` false), every body mode (raw with its language,
// urlencoded, formdata with file rows, file as binary, graphql), authorisation in the 2.1
// key/value lists and the 2.0 objects alike, `prerequest` and `test` scripts, saved
// responses as examples, and the collection's `variable` list as an environment named
// after it. A file row keeps its file's name as text; nothing is opened. Folder-level
// authorisation and scripts have no place in Velmora and are noted.
//
// Writing gives what reading takes back unchanged: write → read → write is the identity.
// Only the active authorisation type is written; "inherit" is written as none given.
// Pure; one thread at a time.
#pragma once

#include <string_view>

#include "formats/model.h"
#include "formats/reading.h"

namespace velmora::backend::formats {

inline constexpr std::string_view kCollectionSchema21 =
    "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

// True for a document that names either version's schema, or has `info` and an `item` list.
bool is_collection_file(const Value& document);

Bundle read_collection_file(const Value& document, Reading& reading);

// `file_id` becomes `info._postman_id`; callers pass a new random UUID for every file.
Value write_collection_file(const Collection& collection, std::string_view file_id);

}  // namespace velmora::backend::formats
