// A workspace's collection list written from its rows (the action's own writer, as a first
// list after a change runs it) beside the floor: SQLite stepping through the same rows with
// the same statements and reading every column, on the same connection settings.
//
//   velmora_list_floor DATABASE WORKSPACE_ID [RUNS=15]
//
// The two take turns, RUNS times each, after one warm-up each; prints the medians, the
// ratio and the reply's size. The database is only read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "actions/collection_list.h"
#include "db/database.h"
#include "timing.h"

namespace {

using namespace velmora::backend;
using velmora::bench::median;
using velmora::bench::time_ms;

// Reads every column of every row the list is made of, and keeps nothing but a sum, so
// the compiler cannot drop the reads.
std::size_t read_rows(Connection& db, std::int64_t workspace_id) {
  std::size_t sum = 0;
  auto collections = db.prepare(
      "SELECT c.id, c.workspace_id, c.name, c.description, c.auth, c.scripts, c.version, c.forked_from_id, u.name,"
      " c.updated_at FROM collections c LEFT JOIN users u ON u.id = c.updated_by WHERE c.workspace_id = ? ORDER BY "
      "c.id");
  collections.bind_all(workspace_id);
  while (collections.step()) {
    for (int column : {0, 1, 6, 7, 9}) sum += static_cast<std::size_t>(collections.int64(column));
    for (int column : {2, 3, 4, 5, 8}) sum += collections.text_view(column).size();
  }
  auto items = db.prepare(
      "SELECT i.id, i.collection_id, i.parent_id, i.type, i.name, i.method, i.sort_order, i.version"
      " FROM collection_items i JOIN collections c ON c.id = i.collection_id"
      " WHERE c.workspace_id = ? ORDER BY c.id, i.parent_id, i.sort_order, i.id");
  items.bind_all(workspace_id);
  while (items.step()) {
    for (int column : {0, 1, 2, 6, 7}) sum += static_cast<std::size_t>(items.int64(column));
    for (int column : {3, 4, 5}) sum += items.text_view(column).size();
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATABASE WORKSPACE_ID [RUNS=15]\n", argv[0]);
    return 2;
  }
  const std::int64_t workspace_id = std::atoll(argv[2]);
  const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
  std::mutex write_lock;
  Connection db(argv[1], write_lock);

  std::size_t sum = read_rows(db, workspace_id);
  std::size_t size = collection_list_text(db, workspace_id).size();
  // The action makes room for the list before it (kept_collection_list), and so does this.
  const std::size_t expected = size + size / 8;
  std::vector<double> floor, writer;
  for (int i = 0; i < runs; ++i) {
    floor.push_back(time_ms([&] { sum += read_rows(db, workspace_id); }));
    writer.push_back(time_ms([&] { size = collection_list_text(db, workspace_id, expected).size(); }));
  }
  const double f = median(floor), w = median(writer);
  std::printf("rows floor %.2f ms, list text %.2f ms, %.2fx, reply %zu bytes (check %zu)\n", f, w, w / f, size,
              sum % 10);
  return 0;
}
