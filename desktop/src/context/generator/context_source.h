// Build step: the application configuration -> the straight-line generated_context().
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "context/generator/allow_list.h"

namespace velmora::generator {

struct ContextInputs {
  nlohmann::json config;
  ResolvedPermissions permissions;
  std::string core_script;     // the global script interface
  std::string updater_script;  // the updater plugin's member of it
  std::string window_icon_png;
};

// The C++ source that defines velmora::generated_context(); refuses a configuration that
// lacks a required value or writes its version anywhere but at the top (the package version
// and the Windows FileVersion and ProductVersion are that version).
Result<std::string> context_source(const ContextInputs& inputs);

}  // namespace velmora::generator
