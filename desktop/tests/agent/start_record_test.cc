/*
 * Checks how the result of starting the local agent is kept and reported. Results go into a
 * StartRecord, which reads as null until the first result, then as an empty optional for success
 * or a text for failure. The status tests turn such a result into JSON, and the last test lets
 * start_agent fill records itself by competing for a port that is already taken. There the
 * returned port and the record must agree: 0 comes with a failure text, any other port with an
 * empty optional.
 */
#include "agent/start_record.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "agent/local_agent.h"
#include "agent/routes.h"

namespace velmora::agent {
namespace {

TEST(StartRecord, IsSetOnceAndKeepsTheFirstValue) {
  // Three states are told apart: a null pointer means no result yet, a pointer to an empty
  // optional means success, and a pointer to a text means failure. The first dereference therefore
  // needs the null check before it.
  StartRecord record;
  EXPECT_EQ(record.read(), nullptr);
  record.record(std::nullopt);
  ASSERT_NE(record.read(), nullptr);
  EXPECT_FALSE(*record.read());
  record.record("later failure");
  EXPECT_FALSE(*record.read());

  // The same rule from the other side: a success that comes later does not clear a failure.
  StartRecord failed;
  failed.record("first");
  failed.record(std::nullopt);
  ASSERT_NE(failed.read(), nullptr);
  EXPECT_EQ(**failed.read(), "first");
}

TEST(AgentStatus, WritesCompactJsonInRecordOrder) {
  // Plain text in the rows: GCC 12 misreads an array of records holding std::optional<std::string>
  // as possibly uninitialised, so each AgentStatus is made in the loop.
  struct Case {
    const char* name;
    bool running;
    const char* error;  // nullptr: none
    const char* want;
  };
  const Case cases[] = {
      {"running", true, nullptr, R"({"running":true,"port":47123,"error":null})"},
      {"failed", false, "The local agent could not start on port 47123: busy",
       R"({"running":false,"port":47123,"error":"The local agent could not start on port 47123: busy"})"},
      {"text that JSON escapes", false, "a\"b\\c\n\x01", R"({"running":false,"port":47123,"error":"a\"b\\c\n\u0001"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AgentStatus status{c.running, 47123, std::nullopt};
    // Assigned only when there is a text, because building a std::string from a null pointer is
    // undefined.
    if (c.error) status.error = c.error;
    EXPECT_EQ(write_agent_status(status), c.want);
  }
}

TEST(AgentStatus, AnswersRunningBeforeAnyResultIsRecorded) {
  // This test program never runs the setup hook, so the cell is not set.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(write_agent_status(agent_status()), R"({"running":true,"port":47123,"error":null})");
  }
}

TEST(StartAgent, RecordsTheBindFailureOnABusyPort) {
  const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0 from the zero initialisation, so bind picks a free one and getsockname reads
  // it back below.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(blocker, 4), 0);
  socklen_t length = sizeof address;
  ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
  const std::uint16_t port = ntohs(address.sin_port);

  StartRecord record;
  EXPECT_EQ(start_agent("127.0.0.1", port, record, {handle_agent_request}), 0);
  ASSERT_NE(record.read(), nullptr);
  ASSERT_TRUE(*record.read());
  EXPECT_EQ(**record.read(), "The local agent could not start on port " + std::to_string(port) +
                                 ": Address already in use (os error 98)");

  // A second agent on a port that an agent already holds fails the same way.
  StartRecord first;
  StartRecord second;
  // Port 0 asks for any free port; the returned number is the one really held, which the second
  // agent then asks for.
  const std::uint16_t held = start_agent("127.0.0.1", 0, first, {handle_agent_request});
  ASSERT_NE(held, 0);
  EXPECT_EQ(start_agent("127.0.0.1", held, second, {handle_agent_request}), 0);
  EXPECT_EQ(**second.read(), "The local agent could not start on port " + std::to_string(held) +
                                 ": Address already in use (os error 98)");
  // The second agent's failure goes to its own record and leaves the first one's success alone.
  EXPECT_FALSE(*first.read());
  ::close(blocker);
}

}  // namespace
}  // namespace velmora::agent
