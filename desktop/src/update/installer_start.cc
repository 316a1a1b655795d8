/*
 * Turns installer bytes into a running installer and ends this process. The bytes are classified,
 * a temporary folder is made, and the installer is either written there or unpacked from an
 * archive. Then the exit clean-up runs and the program is started with the argument list of its
 * kind. Every step that fails returns its text at once, so control comes back to the caller only
 * on failure.
 */
#include "update/installer_start.h"

#include <filesystem>

#include "base/os_error.h"
#include "platform/private_files.h"
#include "platform/process_start.h"
#include "update/archive.h"
#include "update/installer.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

// What both placing routes hand to the start. The kind is that of the file to run, so for an
// archive it is the kind of the entry found, never ZipArchive.
struct Placed {
  fs::path path;
  InstallerKind kind;
  bool written_by_us;  // a file we wrote is removed again if the start fails
};

// The first top-level entry, in folder-listing order, whose extension is exactly exe or msi.
Result<Placed> find_extracted_installer(const fs::path& folder) {
  std::error_code error;
  // A failed listing step also ends the loop, because the iterator then becomes the end iterator;
  // the check after the loop tells that apart from an archive without an installer.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    auto kind = kind_of_archive_entry(it->path().filename().string());
    if (!kind || !it->is_regular_file()) continue;
    if (*kind == InstallerKind::SetupProgram) {
      // An unpacked file may lack the execute permission. It is added to the existing permissions,
      // not put in their place. A package needs none, as msiexec only reads it.
      fs::permissions(it->path(), fs::perms::owner_exec, fs::perm_options::add, error);
      if (error) return Error{os_error_text(error.value())};
    }
    return Placed{it->path(), *kind, false};
  }
  if (error) return Error{os_error_text(error.value())};
  return Error{"binary for the current target not found in the archive"};
}

Result<Placed> place_installer(std::string_view bytes, InstallerKind kind, const fs::path& folder,
                               const InstallerStart& start) {
  if (kind == InstallerKind::ZipArchive) {
    if (auto extracted = extract_zip(bytes, folder); !extracted) return Error{extracted.error()};
    return find_extracted_installer(folder);
  }
  fs::path path = folder / installer_file_name(start.app_name, start.version, kind);
  if (auto written = write_new_file(path, bytes); !written) return Error{written.error()};
  return Placed{path, kind, true};
}

}  // namespace

Error run_installer(std::string_view bytes, const InstallerStart& start) {
  auto kind = detect_installer_kind(bytes);
  if (!kind) return Error{kind.error()};
  // Made only once the kind is known, so unrecognised bytes leave no folder behind.
  auto folder = make_temp_folder(updater_folder_prefix(start.app_name, start.version));
  if (!folder) return Error{folder.error()};
  auto placed = place_installer(bytes, *kind, *folder, start);
  if (!placed) return Error{placed.error()};

  // Runs after the installer is in place, so a failure up to here leaves the program's state
  // untouched. If the start below fails, the clean-up has already happened.
  if (start.exit_cleanup) start.exit_cleanup();

  // Each argument travels as its own item here, so none needs the Windows quoting.
  fs::path program = placed->path;
  std::vector<std::string> arguments;
  // A package is no program in itself: msiexec is started and gets the package's path as an
  // argument.
  if (placed->kind == InstallerKind::Package) {
    program = msiexec_program(start.system_root);
    arguments = package_arguments(placed->path.string(), start.forwarded, ArgumentForm::Vector);
  } else {
    arguments = setup_program_arguments(start.forwarded, ArgumentForm::Vector);
  }
  auto started = start_detached(program, arguments);
  if (started) end_process_now(0);
  // Reached only when the start failed. The removal's own error is dropped so that the caller gets
  // the reason for the failed start.
  if (placed->written_by_us) {
    std::error_code ignored;
    fs::remove(placed->path, ignored);
  }
  return Error{started.error()};
}

}  // namespace velmora
