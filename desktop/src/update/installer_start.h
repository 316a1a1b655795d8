// Writing a verified installer into a fresh temporary folder and starting it.
//
// The folder is "<name>-<version>-updater-" plus six random characters inside the system's
// temporary folder; the installer file (mode 0700) or the extracted archive goes inside it.
// After the exit clean-up the installer is started detached and the process ends with code 0.
// On a failure a written installer file is removed again; the folder stays. Runs on the task
// that carries the install.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velmora {

struct InstallerStart {
  std::string app_name;
  std::string version;                     // the announced version, printed
  std::vector<std::string> forwarded;      // the program's own arguments, its path left out
  std::optional<std::string> system_root;  // SYSTEMROOT, where msiexec lives
  std::function<void()> exit_cleanup;      // run just before the installer starts
};

// Does not return when the installer starts; otherwise the failure text.
Error run_installer(std::string_view bytes, const InstallerStart& start);

}  // namespace velmora
