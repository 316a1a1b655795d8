// Outgoing mail, written as one text file per message into the data folder's outbox.
//
// Stands in for a mail service: tests and people read the links from the files.
// Files appear whole (written to a temporary name, then renamed) and are readable by
// the owner only, since they carry sign-in links.
#pragma once

#include <atomic>
#include <filesystem>
#include <string>

namespace velmora::backend {

struct Mail {
  std::string kind;  // short file-name tag: "verify-email", "reset-password", "invite"
  std::string to;
  std::string subject;  // user text in it goes through quoted_name() first
  std::string body;     // user text in it goes through one_line() or quoted_name() first
};

class Outbox {
 public:
  explicit Outbox(std::filesystem::path folder) : m_folder(std::move(folder)) {}

  // Writes the mail; throws std::runtime_error when the file cannot be written or a
  // header would hold a control character (mail/headers.h), so the action that
  // sends it rolls back and nothing goes out.
  void send(const Mail& mail);

  const std::filesystem::path& folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  std::atomic<unsigned> m_sequence{0};
};

}  // namespace velmora::backend
