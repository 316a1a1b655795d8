// Environments as the client reads and writes them: the summary and detail records
// (a viewer gets every secret's value withheld and marked `masked`), the resolved
// list, and the variable rows of a save read with every problem named.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "api/action.h"
#include "api/fields.h"
#include "core/role.h"
#include "store/environments.h"
#include "store/variable_sources.h"

namespace velmora::backend {

// {id, name, scope, variable_count}
nlohmann::json environment_summary(const store::EnvironmentRow& env);

// {id, name, scope, version, updated_by_name, variables: [{key, value, type, enabled,
// description, masked, current_value}]} with the caller's current values; below
// editor, secrets' values are withheld.
nlohmann::json environment_detail(ActionContext& ctx, const store::EnvironmentRow& env, Role role);

// [{key, value, secret, source}]: every secret's value reads as the mask, since the
// list goes to the editors' tooltips and to scripts; the server substitutes the
// real values when it sends.
nlohmann::json resolved_variables(const std::vector<store::VariableSource>& sources);

// The rows of a save, names trimmed. A row still marked `masked` was withheld from
// its sender and left alone, so it keeps the stored secret value of its name.
// Problems are added to `f` under "variables".
std::vector<store::Variable> read_variables(const nlohmann::json& rows, Fields& f,
                                            const std::vector<store::Variable>& stored);

}  // namespace velmora::backend
