/*
 * Holds the fixed table that ties each action name to who may call it, the function that runs it
 * and the limits on its request body. find_action is the one lookup by name, and body_cap and
 * too_large_sentence build on it, adding an answer for names that are not in the table. The table
 * is constant and lives as long as the program, so the pointers and the span handed out stay valid
 * and need no lock.
 */
#include "actions/catalogue.h"

#include <array>

#include "actions/handlers.h"
#include "core/limits.h"
#include "sending/limits.h"

namespace velmora::backend {

namespace {

// Short names for the access levels, so that the column stays narrow and a row open to everyone
// stands out when the table is read.
constexpr Access P = Access::Public;
constexpr Access S = Access::SignedIn;
constexpr Access A = Access::SuperAdmin;

// The size is written out and has to change with the rows; more rows than it says do not compile.
// A row that stops after the handler takes the defaults of ActionEntry. The fourth value is the
// body cap and the fifth the sentence for a body above it, so {} holds the sentence's place where
// a later value is set. A new action needs the right access level here, as its handler may rely on
// it: the admin handlers do not check the caller's role themselves.
constexpr std::array<ActionEntry, 68> kActions = {{
    // session
    {"auth_login", P, auth_login},
    {"auth_me", S, auth_me},
    {"auth_logout", S, auth_logout},
    // accounts
    {"auth_register", P, auth_register},
    {"auth_verify_email", P, auth_verify_email},
    {"auth_resend_verification", P, auth_resend_verification},
    {"auth_forgot_password", P, auth_forgot_password},
    {"auth_reset_password", P, auth_reset_password},
    // workspaces and team
    {"workspace_list", S, workspace_list},
    {"workspace_data", S, workspace_data},
    {"workspace_store", S, workspace_store},
    {"workspace_delete", S, workspace_delete},
    {"workspace_member_role", S, workspace_member_role},
    {"workspace_member_remove", S, workspace_member_remove},
    {"workspace_member_leave", S, workspace_member_leave},
    {"workspace_member_transfer", S, workspace_member_transfer},
    {"workspace_invite_store", S, workspace_invite_store},
    {"workspace_invite_revoke", S, workspace_invite_revoke},
    {"workspace_invite_data", P, workspace_invite_data},
    {"workspace_invite_accept", S, workspace_invite_accept},
    // request workbench
    {"collection_list", S, collection_list},
    {"collection_store", S, collection_store},
    {"collection_data", S, collection_data},
    {"collection_delete", S, collection_delete},
    {"collection_duplicate", S, collection_duplicate},
    {"collection_item_data", S, collection_item_data},
    {"collection_item_store", S, collection_item_store, kMaxActionBody, {}, false, true},
    {"collection_item_move", S, collection_item_move},
    {"collection_item_delete", S, collection_item_delete},
    {"collection_item_duplicate", S, collection_item_duplicate},
    {"environment_list", S, environment_list},
    {"environment_data", S, environment_data},
    {"environment_store", S, environment_store},
    {"environment_delete", S, environment_delete},
    {"environment_duplicate", S, environment_duplicate},
    {"environment_select", S, environment_select},
    {"environment_current_store", S, environment_current_store},
    {"environment_resolved", S, environment_resolved},
    {"history_list", S, history_list},
    {"history_data", S, history_data},
    {"history_clear", S, history_clear},
    {"request_oauth2_token", S, request_oauth2_token},
    {"example_store", S, example_store},
    {"example_delete", S, example_delete},
    // request sending and scripts
    {"request_prepare", S, request_prepare, sending::kMaxSendUpload, {}, true},
    {"request_send", S, request_send, sending::kMaxSendUpload, {}, true},
    {"request_history_store", S, request_history_store, sending::kMaxHistoryCall,
     "This send is too large to keep in history."},
    {"request_usage", S, request_usage},
    {"environment_script_values", S, environment_script_values},
    // collection tools
    {"import_store", S, import_store, kMaxImportBody,
     "The file is too large to import: an import takes at most 25 MB."},
    {"export_collection", S, export_collection},
    {"export_workspace", S, export_workspace},
    {"collection_fork", S, collection_fork},
    {"collection_pull_data", S, collection_pull_data},
    {"collection_pull", S, collection_pull},
    {"mock_data", S, mock_data},
    {"mock_store", S, mock_store},
    {"mock_delete", S, mock_delete},
    // API documentation
    {"docs_data", S, docs_data},
    {"docs_public", P, docs_public},
    {"docs_publish", S, docs_publish},
    {"docs_unpublish", S, docs_unpublish},
    // administration and status
    {"admin_stats", A, admin_stats},
    {"admin_user_list", A, admin_user_list},
    {"admin_user_status", A, admin_user_status},
    {"admin_site_data", A, admin_site_data},
    {"admin_contact_handled", A, admin_contact_handled},
    {"system_health", P, system_health},
}};

}  // namespace

std::size_t body_cap(std::string_view action) {
  const ActionEntry* entry = find_action(action);
  // An unknown name gets the ordinary cap, so a made-up action cannot claim the larger bodies of
  // import_store or request_send.
  return entry ? entry->max_body : kMaxActionBody;
}

std::string_view too_large_sentence(std::string_view action) {
  const ActionEntry* entry = find_action(action);
  // The result is empty for an unknown name and for a row whose sentence is {}, so callers must be
  // ready to supply a wording of their own.
  return entry ? entry->too_large : std::string_view();
}

// A view of the table itself, in the order written above; nothing is copied.
std::span<const ActionEntry> all_actions() { return kActions; }

// Compares names exactly, case included, from the top. If two rows shared a name the first would
// win and the second could not be reached, so names must be unique.
const ActionEntry* find_action(std::string_view name) {
  for (const auto& entry : kActions) {
    if (entry.name == name) return &entry;
  }
  // Null is the normal answer for an unknown name, which callers must test before use, as body_cap
  // does.
  return nullptr;
}

}  // namespace velmora::backend
