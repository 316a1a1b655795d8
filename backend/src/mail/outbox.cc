/*
 * Turns a mail into a text file of head, blank line and body. send() has mail_head() check the
 * fields before a file is created, then writes under a hidden name and renames that into place.
 * Failures surface as exceptions, and the sequence counter is the only member that changes.
 */
#include "mail/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "core/clock.h"
#include "mail/headers.h"

namespace velmora::backend {

namespace {

void write_all(const std::filesystem::path& path, const std::string& text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close() comes first in the condition so that it runs even after a failed write; its own error
  // counts too.
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    std::filesystem::remove(path);
    throw std::runtime_error("cannot write " + path.string());
  }
}

// Sortable by sending time: 20250301T093000.123456Z-<seq>-<kind>.txt
std::string file_name(unsigned sequence, const std::string& kind) {
  using namespace std::chrono;
  auto now = system_clock::now();
  auto micros = duration_cast<microseconds>(now.time_since_epoch()).count() % 1000000;
  std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S", &tm);
  char name[96];
  std::snprintf(name, sizeof name, "%s.%06lldZ-%06u-%s.txt", stamp, static_cast<long long>(micros), sequence,
                kind.c_str());
  return name;
}

}  // namespace

// mkdir() creates only the last level, so the parent folder must exist.
void Outbox::send(const Mail& mail) {
  // Recreated owner-only if someone removed it: the mails carry sign-in links.
  if (::mkdir(m_folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error("cannot create " + m_folder.string());
  }
  std::string date = iso_time(now_seconds());
  const MailHeader fields[] = {
      {"To", mail.to}, {"From", "Velmora <no-reply@velmora.local>"}, {"Subject", mail.subject}, {"Date", date}};
  auto head = mail_head(fields);
  if (!head) throw std::runtime_error("refusing to write a mail: " + head.error());
  std::string text = *head + "\n" + mail.body;
  // The head is never empty here, so back() is valid even when the body is empty.
  if (text.back() != '\n') text += '\n';
  // The counter separates mails of one kind sent within the same microsecond.
  std::string name = file_name(++m_sequence, mail.kind);
  // Being in the same folder keeps the rename within one file system.
  auto temporary = m_folder / ("." + name + ".part");
  write_all(temporary, text);
  std::filesystem::rename(temporary, m_folder / name);
}

}  // namespace velmora::backend
