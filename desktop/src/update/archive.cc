/*
 * Unpacks a zip held in memory by passing each entry from a libarchive reader to a disk writer:
 * header, data blocks, then finish. Names and hard-link targets are moved below the folder on the
 * way. The first failure ends the work, and entries already written stay on disk.
 */
#include "update/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include "base/owned.h"

namespace velmora {
namespace {

using ArchiveReader = Owned<archive, archive_read_free>;
using ArchiveWriter = Owned<archive, archive_write_free>;

// libarchive may have no message set, hence the fallback text.
Error reader_error(archive* a) {
  const char* text = archive_error_string(a);
  return Error{text ? text : "the archive could not be read"};
}

}  // namespace

Result<void> extract_zip(std::string_view data, const std::filesystem::path& folder) {
  ArchiveReader reader(archive_read_new());
  ArchiveWriter writer(archive_write_disk_new());
  if (!reader || !writer) return Error{"the archive reader could not be created"};
  archive_read_support_format_zip(reader.get());
  // The flags refuse names containing ".." and writing through symbolic links, and restore the
  // permission bits stored in the archive.
  archive_write_disk_set_options(
      writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_PERM);
  if (archive_read_open_memory(reader.get(), data.data(), data.size()) != ARCHIVE_OK) return reader_error(reader.get());
  archive_entry* entry = nullptr;
  while (true) {
    int rc = archive_read_next_header(reader.get(), &entry);
    if (rc == ARCHIVE_EOF) return {};
    // libarchive's codes fall as severity rises, so this lets warnings pass and stops at failures.
    if (rc < ARCHIVE_WARN) return reader_error(reader.get());
    // Entries are placed below the folder by prefixing it, so an absolute name must be refused here.
    const char* name = archive_entry_pathname(entry);
    if (!name || std::filesystem::path(name).is_absolute())
      return Error{"the archive holds an entry with an absolute path"};
    archive_entry_set_pathname(entry, (folder / name).c_str());
    if (const char* link = archive_entry_hardlink(entry)) {
      if (std::filesystem::path(link).is_absolute()) return Error{"the archive holds a link with an absolute path"};
      // A hard link names another entry of the archive, so its target needs the same prefix that
      // entry received.
      archive_entry_set_hardlink(entry, (folder / link).c_str());
    }
    if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) return reader_error(writer.get());
    const void* block = nullptr;
    std::size_t size = 0;
    la_int64_t offset = 0;
    while ((rc = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN) return reader_error(writer.get());
    }
    // The block loop ends on any code but OK; only end of file means the entry's data is complete.
    if (rc != ARCHIVE_EOF) return reader_error(reader.get());
    if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) return reader_error(writer.get());
  }
}

}  // namespace velmora
