// How the process's file descriptors are shared out among its listeners.
//
// At start the soft descriptor limit is raised to the hard one. A reserve stays back
// for the database, the outbox, the outbound calls and the listening sockets; of the
// rest the API takes half, the broadcast websockets and the mock servers a quarter
// each. Each share caps its listener's open connections together with the refused
// ones it is still answering, so a flood on one port (websockets, say) runs into its
// own cap long before it could take the descriptors the API needs.
#pragma once

#include <cstddef>
#include <optional>

namespace velmora::backend {

// Descriptors one listener may hold: connections it serves and refused ones it answers.
struct DescriptorShare {
  std::size_t connections;
  std::size_t refused;
};

struct DescriptorBudget {
  DescriptorShare api;
  DescriptorShare websockets;
  DescriptorShare mocks;
};

// The shares for a limit of `descriptors`, each at most the wanted caps; nullopt
// when there is no limit (every listener keeps its caps).
std::optional<DescriptorBudget> descriptor_budget(std::optional<std::size_t> descriptors, DescriptorShare api,
                                                  DescriptorShare websockets, DescriptorShare mocks);

// Raises the soft descriptor limit as far as the hard one allows; the limit now, or
// nullopt when there is none.
std::optional<std::size_t> raise_descriptor_limit();

}  // namespace velmora::backend
