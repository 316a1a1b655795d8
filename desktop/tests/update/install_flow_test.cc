// The whole install road: check, download, verify, write, start the installer, exit 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/loopback_servers.h"
#include "support/test_server.h"
#include "test_keys.h"
#include "test_support.h"

// POSIX leaves this declaration to the program. run_child walks it to hand the child a copy of the
// test's own environment with a few entries added.
extern char** environ;

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::TestServer;

// Used both for the route in SetUp and for the endpoint given to the child, so the two always
// match.
constexpr const char* kPath = "/downloads/latest.json";

// A throw-away installer that records how it was started, then renames the record into place
// so the test never reads it half-written.
std::string recording_installer(const fs::path& record) {
  // The script prints `$0` first, then each argument in brackets on its own line. That shows where
  // arguments were split: `[two words]` is one argument, while `[two]` and `[words]` would be two.
  return "#!/bin/sh\n"
         "{ printf '%s\\n' \"$0\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > '" +
         record.string() +
         ".part'\n"
         "mv '" +
         record.string() + ".part' '" + record.string() + "'\n";
}

// exit_code stays -1 when the child is killed by a signal or runs out of time, so such a run
// matches neither 0 nor 3.
struct ChildResult {
  int exit_code = -1;
  std::string error;
};

// Each test calls offer() first and run_child() second, because the server answers from `manifest`
// and `download` as they stand when a request arrives.
class InstallFlow : public ::testing::Test {
 protected:
  // Declared first, so it is built before the other members and destroyed after them, and is still
  // alive when run_child copies the environment.
  testing::ProxyVariablesCleared no_proxies;

  void SetUp() override {
    // The handlers capture `this` and read the strings on each request, so they can be registered
    // before a test has filled them.
    server.routes().Get(kPath, [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(manifest, "application/json");
    });
    server.routes().Get("/setup", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(download, "application/octet-stream");
    });
    server.start();
  }

  // Stores the bytes before signing them, then puts the signature into the manifest. Version 1.3.0
  // is above the child's 1.0.0, so it counts as an update. Changing `download` afterwards leaves
  // the old signature in place, which the tampering test relies on.
  void offer(std::string bytes) {
    download = std::move(bytes);
    manifest = testing::single_manifest("1.3.0", server.url("/setup"),
                                        keys.sign(download, "timestamp:1700000000\tfile:setup\tversion:1.3.0"));
  }

  // Runs the stand-in program with two arguments of its own, which the installer must receive.
  ChildResult run_child() {
    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    env_text.push_back("VELMORA_TEST_ENDPOINT=" + server.url(kPath));
    env_text.push_back("VELMORA_TEST_PUBKEY=" + keys.pubkey());
    env_text.push_back("VELMORA_TEST_CA=" + server.ca_pem());
    env_text.push_back("VELMORA_TEST_ERROR_FILE=" + (work / "error").string());
    env_text.push_back("VELMORA_TEST_CLEANUP_FILE=" + (work / "cleanup").string());
    // These are bare pointers into env_text, so they are collected only after its last push_back.
    // A later one could move the strings and leave the pointers dangling.
    std::vector<char*> envp;
    for (auto& item : env_text) envp.push_back(item.data());
    // posix_spawn finds the end of both lists by a null pointer.
    envp.push_back(nullptr);
    std::string program = INSTALL_CHILD;
    std::string flag = "--profile=work", words = "two words";
    char* argv[] = {program.data(), flag.data(), words.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    ChildResult result;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With WNOHANG, waitpid returns 0 while the child is still running, so the loop polls every 20
    // ms until it ends or 60 seconds have passed.
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        // Collects the killed child so that no zombie process remains.
        waitpid(pid, &status, 0);
        ADD_FAILURE() << "the install did not end";
        return result;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
    // Read only once the child has ended; by then it has closed the file.
    result.error = testing::read_file(work / "error");
    return result;
  }

  // The detached installer runs after the stand-in has ended; wait for its record.
  std::string wait_for_record() {
    // At most 500 waits of 20 ms, about 10 seconds. The record appears by a rename, so once it
    // exists it is complete.
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return testing::read_file(record);
  }

  fs::path single_updater_folder() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
      // The end of the folder name differs from run to run, so only the prefix is compared.
      if (entry.path().filename().string().starts_with("Velmora-1.3.0-updater-")) folders.push_back(entry.path());
    }
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders[0];
  }

  testing::TempFolder work_folder;  // records and error texts
  testing::TempFolder temp;         // inside it: the child's system temporary folder
  // Members are initialised in the order they are declared, so `work` must follow work_folder, and
  // `record` must follow `work`.
  fs::path work = work_folder.path();
  fs::path record = work / "record";
  TestServer server{TestServer::Scheme::Https};
  testing::TestKeys keys;
  std::string manifest, download;
};

TEST_F(InstallFlow, StartsTheVerifiedInstallerAndEndsWithCodeZero) {
  offer(recording_installer(record));
  ChildResult child = run_child();
  ASSERT_EQ(child.exit_code, 0) << child.error;
  fs::path folder = single_updater_folder();
  // The prefix has 22 characters and the varying ending 6, so the name must have 28.
  EXPECT_EQ(folder.filename().string().size(), std::string("Velmora-1.3.0-updater-").size() + 6);
  fs::path installer = folder / "Velmora-1.3.0-installer";
  EXPECT_EQ(wait_for_record(),
            installer.string() + "\n[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--profile=work]\n[two words]\n");
  EXPECT_EQ(testing::read_file(installer), download) << "the verified bytes, unchanged";
  // The mask keeps the owner's bits only: read, write and execute must all be set, whatever group
  // and others may do.
  EXPECT_EQ(fs::status(installer).permissions() & fs::perms::owner_all, fs::perms::owner_all);
  EXPECT_EQ(testing::read_file(work / "cleanup"), "cleaned up") << "the exit clean-up ran first";
}

TEST_F(InstallFlow, StartsTheInstallerInsideAZipArchive) {
  // The script is stored under an `.exe` name with mode 0644, so without an execute bit, and must
  // start all the same. The text file before it has to be passed over.
  offer(testing::make_zip({{"notes.txt", "x"}, {"setup.exe", recording_installer(record), 0644}}));
  ChildResult child = run_child();
  ASSERT_EQ(child.exit_code, 0) << child.error;
  fs::path folder = single_updater_folder();
  EXPECT_EQ(wait_for_record(),
            (folder / "setup.exe").string() + "\n[/P]\n[/UPDATE]\n[/R]\n[/ARGS]\n[--profile=work]\n[two words]\n");
}

TEST_F(InstallFlow, ATamperedDownloadNeverStarts) {
  offer(recording_installer(record));
  // Appended after offer() has signed the shorter script, so the served bytes no longer match the
  // signature in the manifest.
  download += "echo tampered\n";
  ChildResult child = run_child();
  EXPECT_EQ(child.exit_code, 3);
  EXPECT_EQ(child.error, "The signature verification failed");
  EXPECT_TRUE(fs::is_empty(temp.path()));
  // Gives an installer started by mistake time to write its record; checking at once could miss
  // it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
}  // namespace velmora
