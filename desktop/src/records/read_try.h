// Handing a record reader's refusal up unchanged, for the readers of this folder only.
//
// The readers check a Result after nearly every step; written out, each check is an if and
// a return between the reading rules they guard. These keep a step to one line. The step
// is passed as `...` so that a lambda with commas in its body may be the argument.
#pragma once

#include <utility>

// The step is a Result<void, E>: on a refusal the enclosing function returns its error.
#define VELMORA_TRY(...)                                             \
  do {                                                               \
    auto velmora_try_result = (__VA_ARGS__);                         \
    if (!velmora_try_result.ok()) return velmora_try_result.error(); \
  } while (0)

// The step is a Result<T, E>: on a refusal the enclosing function returns its error,
// otherwise its value is moved into `target`.
#define VELMORA_TRY_ASSIGN(target, ...)                              \
  do {                                                               \
    auto velmora_try_result = (__VA_ARGS__);                         \
    if (!velmora_try_result.ok()) return velmora_try_result.error(); \
    (target) = std::move(velmora_try_result).value();                \
  } while (0)
