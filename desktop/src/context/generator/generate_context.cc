// velmora-gen-context: turns the application configuration, the permission set and the web
// client's dist folder into the two generated sources of the desktop program.
//
//   velmora-gen-context --config F --permissions DIR --capability F --dist DIR
//                       --core-script F --updater-script F --out-dir DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "context/generator/allow_list.h"
#include "context/generator/context_source.h"
#include "context/generator/file_table.h"

namespace {

namespace fs = std::filesystem;
using velmora::Error;
using velmora::Result;

// Binary mode keeps the bytes unchanged, which matters because the PNG icon is read through here
// as well as text.
Result<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path.string()};
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written beside the target and renamed, so a failed run never leaves half a source file.
Result<void> write_file(const fs::path& path, const std::string& text) {
  // The temporary name is in the target's own folder, so the rename does not have to cross file
  // systems.
  const fs::path temporary = path.string() + ".tmp";
  {
    // The inner scope closes the stream before the file is renamed.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return Error{"cannot write " + temporary.string()};
  }
  std::error_code ec;
  fs::rename(temporary, path, ec);
  if (ec) return Error{"cannot write " + path.string() + ": " + ec.message()};
  return {};
}

// Returns the exit status, so main can report and stop in a single statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "velmora-gen-context: %s\n", message.c_str());
  return 1;
}

// The first PNG the configuration lists is the window's default icon.
Result<std::string> window_icon(const nlohmann::json& config, const fs::path& config_dir) {
  // Icon paths are relative to the configuration's folder, not the working directory. The
  // extension test is case-sensitive, and an unreadable first PNG is an error rather than a reason
  // to try the next. Missing or mistyped entries throw, which main catches.
  for (const auto& icon : config.at("bundle").at("icons")) {
    const std::string path = icon.get<std::string>();
    if (fs::path(path).extension() == ".png") return read_text(config_dir / path);
  }
  return Error{"the configuration names no PNG icon"};
}

}  // namespace

// Reads and checks all inputs before touching the output folder, so a bad input leaves earlier
// generated sources as they were. Each step returns through fail at its first error.
int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  // Arguments are taken as name and value pairs. A last name without a value is left out: with
  // argc 4, i = 3 fails the test 4 < 4. For a repeated name the last value wins, and unknown names
  // are stored but not used.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* required :
       {"--config", "--permissions", "--capability", "--dist", "--core-script", "--updater-script", "--out-dir"}) {
    // Past this loop each args[...] lookup below finds an existing entry instead of creating an
    // empty one.
    if (!args.count(required)) return fail(std::string("missing ") + required);
  }

  Result<velmora::generator::FileTable> table = velmora::generator::read_file_table(args["--dist"]);
  if (!table) return fail(table.error());

  velmora::generator::ContextInputs inputs;
  Result<std::string> config_text = read_text(args["--config"]);
  if (!config_text) return fail(config_text.error());
  try {
    inputs.config = nlohmann::json::parse(*config_text);
  } catch (const std::exception& e) {
    return fail(args["--config"] + ": " + e.what());
  }
  Result<velmora::generator::ResolvedPermissions> permissions =
      velmora::generator::resolve_permissions(args["--permissions"], args["--capability"]);
  if (!permissions) return fail(permissions.error());
  inputs.permissions = std::move(*permissions);
  Result<std::string> core = read_text(args["--core-script"]);
  Result<std::string> updater = read_text(args["--updater-script"]);
  if (!core) return fail(core.error());
  if (!updater) return fail(updater.error());
  inputs.core_script = std::move(*core);
  inputs.updater_script = std::move(*updater);
  // Declared outside the try block because the value is used after it; the empty string is only a
  // starting value.
  Result<std::string> icon("");
  try {
    icon = window_icon(inputs.config, fs::path(args["--config"]).parent_path());
  } catch (const std::exception& e) {
    return fail(args["--config"] + ": " + e.what());
  }
  if (!icon) return fail(icon.error());
  inputs.window_icon_png = std::move(*icon);

  Result<std::string> context = velmora::generator::context_source(inputs);
  if (!context) return fail(context.error());

  const fs::path out_dir = args["--out-dir"];
  std::error_code ec;
  fs::create_directories(out_dir, ec);
  // Both source texts are complete before the first write, as the list is built before the loop
  // starts. A failure on the second file still leaves the first one replaced.
  for (const auto& [name, text] : {std::pair{"embedded_files_table.cc", velmora::generator::file_table_source(*table)},
                                   std::pair{"generated_context.cc", *context}}) {
    Result<void> written = write_file(out_dir / name, text);
    if (!written) return fail(written.error());
  }
  return 0;
}
