// JSON text that stops at a limit: the same text as the document type's own, or nothing.
#include <gtest/gtest.h>

#include <string>

#include "formats/capped_dump.h"

namespace velmora::backend::formats {
namespace {

TEST(CappedDumpTest, WritesWhatDumpWritesOrNothingPastTheLimit) {
  Value value = Value::parse(R"({"name": "Rex", "tags": ["a", {"b": [1, 2.5, null, true]}], "empty": {}, "x": "é\n"})");
  for (int indent : {-1, 2}) {
    SCOPED_TRACE(indent);
    const std::string whole = value.dump(indent);
    EXPECT_EQ(capped_dump(value, indent, whole.size()), whole);
    EXPECT_EQ(capped_dump(value, indent, whole.size() - 1), std::nullopt);
    EXPECT_EQ(capped_dump(value, indent, 0), std::nullopt);
  }
  EXPECT_EQ(capped_dump(Value("text"), 2, 6), "\"text\"");
  // A list 100 levels deep holds a hundred values, but its indented text grows with the
  // square of its depth; the writing stops at the limit, long before that.
  Value deep = 1;
  for (int i = 0; i < 100; ++i) deep = Value::array({deep});
  EXPECT_GT(deep.dump(2).size(), 10'000u);
  EXPECT_EQ(capped_dump(deep, 2, 1'000), std::nullopt);
}

}  // namespace
}  // namespace velmora::backend::formats
