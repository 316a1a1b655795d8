// The floor of a version-checked save: a bare loop of the store's own UPDATE of a saved
// request, each in one write transaction of its own (the backend's Transaction, BEGIN
// IMMEDIATE to COMMIT) on a connection with the backend's pragmas, one save after another.
// It runs on a copy of the given database, made with VACUUM INTO in a fresh folder under
// /tmp, so the server's own file is only read.
//
//   velmora_save_floor DATABASE ITEM_IDS [SECONDS=3] [ROUNDS=3]
//
// ITEM_IDS are the saved requests to save in turn, comma-separated. Prints the saves per
// second and the time per save of the median round.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "db/database.h"
#include "store/collection_items.h"

namespace {

using namespace velmora::backend;
using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATABASE ITEM_IDS [SECONDS=3] [ROUNDS=3]\n", argv[0]);
    return 2;
  }
  std::vector<std::int64_t> ids;
  std::stringstream list(argv[2]);
  for (std::string id; std::getline(list, id, ',');) ids.push_back(std::atoll(id.c_str()));
  const auto seconds = std::chrono::duration<double>(argc > 3 ? std::atof(argv[3]) : 3.0);
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  if (ids.empty()) {
    std::fprintf(stderr, "%s: no item ids\n", argv[0]);
    return 2;
  }

  char folder[] = "/tmp/velmora-save-floor-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string copy = std::string(folder) + "/copy.sqlite";
  std::mutex write_lock;
  {
    Connection source(argv[1], write_lock);
    source.prepare("VACUUM INTO ?").bind_all(copy).run();
  }
  std::vector<double> rates;
  {
    Connection db(copy, write_lock);
    std::vector<std::int64_t> versions;
    for (auto id : ids) versions.push_back(store::find_item(db, id)->item.version);
    for (int round = 0; round < rounds; ++round) {
      long saves = 0;
      const auto start = Clock::now();
      while (Clock::now() - start < seconds) {
        const std::size_t at = static_cast<std::size_t>(saves) % ids.size();
        store::ItemChange change;
        change.name = "Saved " + std::to_string(versions[at]);
        change.request = R"({"method":"POST","url":"{{base}}/users/)" + std::to_string(ids[at]) + R"("})";
        change.method = "POST";
        Transaction tx(db);
        if (!store::update_item(db, ids[at], change, versions[at], 1, 1)) {
          std::fprintf(stderr, "%s: item %lld was not at version %lld\n", argv[0], static_cast<long long>(ids[at]),
                       static_cast<long long>(versions[at]));
          return 1;
        }
        tx.commit();
        ++versions[at];
        ++saves;
      }
      rates.push_back(static_cast<double>(saves) / std::chrono::duration<double>(Clock::now() - start).count());
    }
  }
  std::filesystem::remove_all(folder);
  std::sort(rates.begin(), rates.end());
  const double rate = rates[rates.size() / 2];
  std::printf("save floor %.0f saves/s, %.1f us a save (median of %d rounds)\n", rate, 1e6 / rate, rounds);
  return 0;
}
