// Owned<T, free>: a C library's handle that is released with that library's own function
// when it goes out of scope (curl_easy_cleanup, archive_read_free, ...).
#pragma once

#include <memory>

namespace velmora {

template <auto free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const {
    free(handle);
  }
};

template <class T, auto free>
using Owned = std::unique_ptr<T, FreeWith<free>>;

}  // namespace velmora
