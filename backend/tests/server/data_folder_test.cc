// The data folder holds password hashes, sign-in links and secrets: owner-only modes
// for everything in it, whether the server makes it or finds it made wider.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "server/backend_server.h"
#include "support/backend_process.h"
#include "support/temp_folder.h"

namespace velmora::backend::testing {
namespace {

namespace fs = std::filesystem;

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

void write_file(const fs::path& path, const std::string& text, unsigned mode) {
  std::ofstream(path) << text;
  ::chmod(path.c_str(), mode);
}

TEST(DataFolderTest, WhatExistsWithWideModesIsNarrowedToTheOwner) {
  fs::path root = make_temp_folder("velmora-data-test") / "data";
  fs::create_directories(root / "outbox");
  ::chmod(root.c_str(), 0755);
  ::chmod((root / "outbox").c_str(), 0777);
  write_file(root / "velmora.sqlite", "", 0644);
  write_file(root / "velmora.sqlite-shm", "", 0666);
  write_file(root / "broadcast-secret", "an old broadcast secret\n", 0644);
  write_file(root / "link-secret", "an old link secret\n", 0644);

  Settings settings;
  settings.port = 0;
  settings.broadcast_port = 0;
  settings.mock_port = 0;
  settings.data_dir = root;
  auto server = BackendServer::open(settings);
  ASSERT_TRUE(server.ok()) << server.error();

  struct Case {
    std::string_view path;
    unsigned mode;
  };
  const Case cases[] = {
      {"", 0700},
      {"outbox", 0700},
      {"velmora.sqlite", 0600},
      {"velmora.sqlite-wal", 0600},  // made by the migration's writes
      {"velmora.sqlite-shm", 0600},
      {"broadcast-secret", 0600},
      {"link-secret", 0600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(mode_of(root / c.path), c.mode);
  }
  server->reset();
  fs::remove_all(root.parent_path());
}

TEST(DataFolderTest, EverythingTheServerWritesIsOwnerOnly) {
  BackendProcess server;
  server.make_user("Ada", "ada@example.com");
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(server.data_dir())) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(mode_of(entry.path()), entry.is_directory() ? 0700u : 0600u);
    ++files;
  }
  EXPECT_EQ(mode_of(server.data_dir()), 0700u);
  EXPECT_GE(files, 6u);  // database, its -wal and -shm, two secrets, the outbox and its mail
}

}  // namespace
}  // namespace velmora::backend::testing
