// start_local_agent on the program's fixed port, each case in a fresh child process, since the
// program's start record is set once per process.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent/local_agent.h"
#include "limits/limits.h"
#include "test_support.h"

namespace velmora {
namespace {

// Runs `body` in a child process and returns what it wrote.
template <class Body>
std::string in_child(Body body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    const std::string out = body();
    [[maybe_unused]] const ssize_t written = ::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char block[4096];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], block, sizeof block)) > 0) out.append(block, got);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return out;
}

TEST(LocalAgent, StartsOn47123AndReportsRunning) {
  const std::string out = in_child([] {
    start_local_agent();
    const std::string status = write_agent_status(agent_status());
    const std::string reply = agent::testing::round_trip(
        kAgentPort, "GET /health HTTP/1.1\r\nOrigin: velmora://localhost\r\nConnection: close\r\n\r\n");
    return status + "\n" + agent::testing::parse_reply(reply).body;
  });
  EXPECT_EQ(out,
            "{\"running\":true,\"port\":47123,\"error\":null}\n"
            "{\"app\":\"Velmora Desktop\",\"version\":\"1.0.0\"}");
}

TEST(LocalAgent, RecordsTheFailureWhenThePortIsTaken) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kAgentPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Reuse lets the blocker in past the previous test's TIME_WAIT; a listener still holds the port.
  const int one = 1;
  ::setsockopt(blocker, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 4), 0);
  const std::string out = in_child([] {
    start_local_agent();  // returns normally; the program would run on
    return write_agent_status(agent_status()) + "\n" + write_agent_status(agent_status());
  });
  const std::string want =
      R"json({"running":false,"port":47123,"error":"The local agent could not start on port 47123: Address already in use (os error 98)"})json";
  EXPECT_EQ(out, want + "\n" + want);
  ::close(blocker);
}

}  // namespace
}  // namespace velmora
