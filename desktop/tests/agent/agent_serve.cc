// Starts the local agent as the program's setup hook does, prints its status line, and
// serves until killed. Used by the browser test.
#include <unistd.h>
#include <cstdio>

#include "agent/local_agent.h"

int main() {
  velmora::start_local_agent();
  std::printf("%s\n", velmora::write_agent_status(velmora::agent_status()).c_str());
  std::fflush(stdout);
  for (;;) ::pause();
}
