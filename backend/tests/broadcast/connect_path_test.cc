// Reading the address a broadcast client opens.
#include "broadcast/connect_path.h"

#include <gtest/gtest.h>

namespace velmora::backend {
namespace {

// Runs a table of addresses through read_connect_path and compares the key and protocol it finds.
// A wrong path or key yields no result at all, while a missing or malformed protocol still yields
// the key.
TEST(ConnectPathTest, ReadsKeyAndProtocol) {
  struct Case {
    std::string_view name, target;
    bool want_path;
    std::string_view want_key;
    std::optional<int> want_protocol;
  };
  // "7x" gives no protocol rather than 7, so the number has to fill the whole value.
  const Case cases[] = {
      {"client's address", "/app/5e1f?protocol=7&client=js&version=8.4.0&flash=false", true, "5e1f", 7},
      {"protocol later in the query", "/app/k?client=js&protocol=7", true, "k", 7},
      {"no query", "/app/k", true, "k", std::nullopt},
      {"protocol not a number", "/app/k?protocol=seven", true, "k", std::nullopt},
      {"protocol with trailing text", "/app/k?protocol=7x", true, "k", std::nullopt},
      {"empty key", "/app/?protocol=7", false, "", std::nullopt},
      {"key with a further path", "/app/k/more?protocol=7", false, "", std::nullopt},
      {"other path", "/apps/k?protocol=7", false, "", std::nullopt},
      {"root", "/", false, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = read_connect_path(c.target);
    ASSERT_EQ(path.has_value(), c.want_path);
    // A refused address has no key or protocol to compare, and reading them would dereference an
    // empty optional.
    if (!path) continue;
    EXPECT_EQ(path->app_key, c.want_key);
    EXPECT_EQ(path->protocol, c.want_protocol);
  }
}

}  // namespace
}  // namespace velmora::backend
