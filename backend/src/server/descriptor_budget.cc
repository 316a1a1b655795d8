#include "server/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

#include "core/limits.h"

namespace velmora::backend {

namespace {

// A share of `share` descriptors, at most what is wanted; a refused connection takes
// no more than an eighth of it, so serving keeps most of the share.
DescriptorShare fitted(std::size_t share, DescriptorShare wanted) {
  DescriptorShare out;
  out.refused = std::min(wanted.refused, share / 8);
  out.connections = std::max<std::size_t>(1, std::min(wanted.connections, share - out.refused));
  return out;
}

}  // namespace

std::optional<DescriptorBudget> descriptor_budget(std::optional<std::size_t> descriptors, DescriptorShare api,
                                                  DescriptorShare websockets, DescriptorShare mocks) {
  if (!descriptors) return std::nullopt;
  std::size_t usable = *descriptors > kReservedDescriptors ? *descriptors - kReservedDescriptors : 0;
  return DescriptorBudget{fitted(usable / 2, api), fitted(usable / 4, websockets), fitted(usable / 4, mocks)};
}

std::optional<std::size_t> raise_descriptor_limit() {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return std::nullopt;
  if (files.rlim_cur < files.rlim_max) {
    rlimit raised = files;
    raised.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
  }
  if (files.rlim_cur == RLIM_INFINITY) return std::nullopt;
  return static_cast<std::size_t>(files.rlim_cur);
}

}  // namespace velmora::backend
