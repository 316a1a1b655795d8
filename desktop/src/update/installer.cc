/*
 * Recognises an installer by its leading bytes and builds the file names and argument lists used
 * to store and start it. Detection yields a kind; the kind picks the file extension and, in the
 * caller, one of two argument lists: the setup program's or msiexec's. Each list escapes the
 * forwarded arguments by its own rules, because a setup program and a Windows Installer property
 * read quotes differently. Nothing here touches the disk or keeps state, so the results depend on
 * the inputs and the build platform alone.
 */
#include "update/installer.h"

namespace velmora {
namespace {

// substr shortens the slice to what is there, so input shorter than the magic compares unequal
// instead of failing.
bool starts_with_bytes(std::string_view bytes, std::string_view magic) {
  return bytes.substr(0, magic.size()) == magic;
}

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    out += items[i];
  }
  return out;
}

}  // namespace

Result<InstallerKind> detect_installer_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with_bytes(bytes, "MZ")) return InstallerKind::SetupProgram;
  if (starts_with_bytes(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return InstallerKind::Package;
  // Any of these openings is enough; whether the archive holds a usable installer only shows after
  // it has been unpacked.
  for (auto magic : {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv, "PK00PK\x03\x04"sv}) {
    if (starts_with_bytes(bytes, magic)) return InstallerKind::ZipArchive;
  }
#if !defined(_WIN32)
  // The literal is split because E is a hexadecimal digit: written in one piece, the escape would
  // run on as \x7FE.
  if (starts_with_bytes(bytes,
                        "\x7F"
                        "ELF"sv) ||
      starts_with_bytes(bytes, "#!"))
    return InstallerKind::NativeProgram;
#endif
  return Error{"invalid updater binary format"};
}

std::string updater_folder_prefix(std::string_view app_name, std::string_view version) {
  return std::string(app_name) + "-" + std::string(version) + "-updater-";
}

std::string installer_file_name(std::string_view app_name, std::string_view version, InstallerKind kind) {
  std::string name = std::string(app_name) + "-" + std::string(version) + "-installer";
  switch (kind) {
    case InstallerKind::SetupProgram:
      return name + ".exe";
    case InstallerKind::Package:
      return name + ".msi";
    case InstallerKind::ZipArchive:
    case InstallerKind::NativeProgram:
      return name;
  }
  // Reached only with a value outside the enumerators; every named kind has returned above.
  return name;
}

std::optional<InstallerKind> kind_of_archive_entry(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  // A leading dot marks a name, not an extension, so ".exe" yields nothing. The comparison below
  // is case-sensitive: "setup.exe" is a setup program, "setup.EXE" is not.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string_view extension = file_name.substr(dot + 1);
  if (extension == "exe") return InstallerKind::SetupProgram;
  if (extension == "msi") return InstallerKind::Package;
  return std::nullopt;
}

// The Microsoft C runtime's argument rules: backslashes are literal unless they precede a
// double quote, so those (and the ones before the closing quote) are doubled.
std::string quote_setup_argument(std::string_view argument) {
  // An empty argument needs the quotes to exist at all on a command line. A double quote inside
  // the argument does not call for enclosing, since it is escaped on its own below.
  bool enclose = argument.empty() || argument.find_first_of(" \t/") != std::string_view::npos;
  std::string out = enclose ? "\"" : "";
  // Length of the backslash run not yet written. How it must be written depends on the character
  // after it, so it is held back until that is known.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Doubling keeps the run literal and the extra backslash escapes the quote: one backslash
      // before a quote becomes three, which the reader turns back into one backslash and a literal
      // quote.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  if (enclose) {
    out.append(backslashes * 2, '\\');
    out += '"';
  } else {
    out.append(backslashes, '\\');
  }
  return out;
}

// Inside a quoted property value Windows Installer reads "" as one quote, and the value is
// itself inside quotes on the command line, so each quote of the argument becomes four.
std::string escape_package_argument(std::string_view argument) {
  // Two escaped quotes with nothing between them, so the empty argument keeps its place in the
  // list.
  if (argument.empty()) return "\"\"\"\"";
  if (argument.find_first_of(" \"") == std::string_view::npos) return std::string(argument);
  std::string escaped;
  for (char c : argument) {
    if (c == '"') {
      escaped += "\"\"\"\"";
    } else {
      escaped += c;
    }
  }
  // Only the value of an option is enclosed, so the option's name stays outside the quotes:
  // -name=a b becomes -name=""a b"". The first equals sign divides the two, and later ones belong
  // to the value.
  std::size_t equals = escaped.find('=');
  if (escaped.front() == '-' && equals != std::string::npos) {
    return escaped.substr(0, equals) + "=\"\"" + escaped.substr(equals + 1) + "\"\"";
  }
  return "\"\"" + escaped + "\"\"";
}

std::vector<std::string> setup_program_arguments(const std::vector<std::string>& forwarded, ArgumentForm form) {
  std::vector<std::string> arguments{"/P", "/UPDATE", "/R", "/ARGS"};
  for (const auto& argument : forwarded) {
    // Only the command-line form is split again by the receiver; quoting in the vector form would
    // leave the quotes inside the argument.
    arguments.push_back(form == ArgumentForm::CommandLine ? quote_setup_argument(argument) : argument);
  }
  return arguments;
}

std::vector<std::string> package_arguments(std::string_view package_path, const std::vector<std::string>& forwarded,
                                           ArgumentForm form) {
  // The user's temporary folder may hold spaces; on a command line the path must stay one argument.
  bool enclose = form == ArgumentForm::CommandLine && package_path.find_first_of(" \t") != std::string_view::npos;
  std::string path = enclose ? "\"" + std::string(package_path) + "\"" : std::string(package_path);
  std::vector<std::string> escaped;
  // Applied in both forms, since this escaping serves the property value and not only the command
  // line.
  for (const auto& argument : forwarded) escaped.push_back(escape_package_argument(argument));
  return {"/i", path, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"" + join(escaped) + "\""};
}

std::string msiexec_program(const std::optional<std::string>& system_root) {
  if (!system_root) return "msiexec.exe";
  return *system_root + "\\System32\\msiexec.exe";
}

// Adds no quoting of its own, so the items must already be in the command-line form.
std::string parameter_text(const std::vector<std::string>& arguments) { return join(arguments); }

}  // namespace velmora
