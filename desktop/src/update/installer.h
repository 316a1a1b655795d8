// The installer that an update delivers: its kind, the names it is written under and the
// command line it is started with.
//
// The kind comes from the first bytes alone. Windows builds start an NSIS setup program
// ("MZ"), a Windows Installer package through msiexec, or the first such file in a ZIP
// archive; on other systems an ELF program or a "#!" script is this platform's own installer,
// started like the setup program. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

enum class InstallerKind {
  SetupProgram,   // "MZ": an executable (NSIS) installer
  Package,        // a Windows Installer package, run by msiexec
  ZipArchive,     // holds one of the two above
  NativeProgram,  // ELF or "#!": this platform's own executable installer
};

// How the arguments are handed over: one Windows command-line text, or one item per argument
// (the items then need no quoting).
enum class ArgumentForm { CommandLine, Vector };

// The kind, or "invalid updater binary format".
Result<InstallerKind> detect_installer_kind(std::string_view bytes);

// "<name>-<version>-updater-": the temporary folder's name before its six random characters.
std::string updater_folder_prefix(std::string_view app_name, std::string_view version);

// "<name>-<version>-installer" with ".exe" or ".msi" (no extension for a native program).
std::string installer_file_name(std::string_view app_name, std::string_view version, InstallerKind kind);

// The installer kind a ZIP entry's extension names, when it is exactly "exe" or "msi".
std::optional<InstallerKind> kind_of_archive_entry(std::string_view file_name);

// One argument as the Windows command-line reader will split it back.
std::string quote_setup_argument(std::string_view argument);

// One forwarded argument inside the package's LAUNCHAPPARGS value.
std::string escape_package_argument(std::string_view argument);

// The passive setup program (and native program): /P /UPDATE /R /ARGS and the forwarded arguments.
std::vector<std::string> setup_program_arguments(const std::vector<std::string>& forwarded, ArgumentForm form);

// msiexec: /i <package> /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="...".
std::vector<std::string> package_arguments(std::string_view package_path, const std::vector<std::string>& forwarded,
                                           ArgumentForm form);

// SYSTEMROOT\System32\msiexec.exe, or plain msiexec.exe when SYSTEMROOT is not set.
std::string msiexec_program(const std::optional<std::string>& system_root);

// The arguments joined by single spaces.
std::string parameter_text(const std::vector<std::string>& arguments);

}  // namespace velmora
