// velmora-backend: the backend stand-in. Reads its flags, prepares the data folder,
// binds its three ports, prints one "listening on ..." line and serves until SIGINT or
// SIGTERM. A first word naming a command-line step (tasks/commands.h) runs that instead.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "core/memory.h"
#include "server/backend_server.h"
#include "tasks/commands.h"

int main(int argc, char** argv) {
  using namespace velmora::backend;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto code = run_command(args, std::cout, std::cerr)) return *code;
  auto settings = parse_settings(args);
  if (!settings) {
    std::cerr << "velmora-backend: " << settings.error() << "\n";
    return 2;
  }
  if (settings->help) {
    std::cout << settings_help();
    return 0;
  }
  map_large_buffers();

  // The signals are taken by one waiting thread; every other thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::string host = settings->listen;
  auto server = BackendServer::open(std::move(*settings));
  if (!server) {
    std::cerr << "velmora-backend: " << server.error() << "\n";
    return 1;
  }
  auto ports = (*server)->bind();
  if (!ports) {
    std::cerr << "velmora-backend: " << ports.error() << "\n";
    return 1;
  }

  std::thread waiter([&] {
    int signal = 0;
    sigwait(&stop_signals, &signal);
    (*server)->stop();
  });

  std::cout << "listening on http://" << host << ":" << ports->api << " broadcast ws://" << host << ":"
            << ports->broadcast << " mocks http://" << host << ":" << ports->mocks << std::endl;
  (*server)->serve();
  // Wake the waiter when serving ended without a signal; a pending one is harmless.
  kill(getpid(), SIGTERM);
  waiter.join();
  return 0;
}
