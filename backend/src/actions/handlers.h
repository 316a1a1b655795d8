// The handlers, one per action, grouped by the file that holds them.
#pragma once

#include "api/action.h"

namespace velmora::backend {

// auth.cc: sessions
Outcome auth_login(ActionContext& ctx);
Outcome auth_me(ActionContext& ctx);
Outcome auth_logout(ActionContext& ctx);

// accounts.cc: registration, verification, password reset
Outcome auth_register(ActionContext& ctx);
Outcome auth_verify_email(ActionContext& ctx);
Outcome auth_resend_verification(ActionContext& ctx);
Outcome auth_forgot_password(ActionContext& ctx);
Outcome auth_reset_password(ActionContext& ctx);

// workspaces.cc
Outcome workspace_list(ActionContext& ctx);
Outcome workspace_data(ActionContext& ctx);
Outcome workspace_store(ActionContext& ctx);
Outcome workspace_delete(ActionContext& ctx);

// members.cc
Outcome workspace_member_role(ActionContext& ctx);
Outcome workspace_member_remove(ActionContext& ctx);
Outcome workspace_member_leave(ActionContext& ctx);
Outcome workspace_member_transfer(ActionContext& ctx);

// invites.cc
Outcome workspace_invite_store(ActionContext& ctx);
Outcome workspace_invite_revoke(ActionContext& ctx);
Outcome workspace_invite_data(ActionContext& ctx);
Outcome workspace_invite_accept(ActionContext& ctx);

// collections.cc
Outcome collection_list(ActionContext& ctx);
Outcome collection_store(ActionContext& ctx);
Outcome collection_data(ActionContext& ctx);
Outcome collection_delete(ActionContext& ctx);
Outcome collection_duplicate(ActionContext& ctx);

// collection_items.cc
Outcome collection_item_data(ActionContext& ctx);
Outcome collection_item_store(ActionContext& ctx);
Outcome collection_item_move(ActionContext& ctx);
Outcome collection_item_delete(ActionContext& ctx);
Outcome collection_item_duplicate(ActionContext& ctx);

// examples.cc
Outcome example_store(ActionContext& ctx);
Outcome example_delete(ActionContext& ctx);

// sending.cc: preparing, sending and recording requests, script writes, token fetch
Outcome request_prepare(ActionContext& ctx);
Outcome request_send(ActionContext& ctx);
Outcome request_history_store(ActionContext& ctx);
Outcome environment_script_values(ActionContext& ctx);
Outcome request_oauth2_token(ActionContext& ctx);

// docs.cc: documentation, publishing and the public page
Outcome docs_data(ActionContext& ctx);
Outcome docs_public(ActionContext& ctx);
Outcome docs_publish(ActionContext& ctx);
Outcome docs_unpublish(ActionContext& ctx);

// admin.cc: the super-administrator's pages
Outcome admin_stats(ActionContext& ctx);
Outcome admin_user_list(ActionContext& ctx);
Outcome admin_user_status(ActionContext& ctx);
Outcome admin_site_data(ActionContext& ctx);
Outcome admin_contact_handled(ActionContext& ctx);

// environments.cc
Outcome environment_list(ActionContext& ctx);
Outcome environment_data(ActionContext& ctx);
Outcome environment_store(ActionContext& ctx);
Outcome environment_delete(ActionContext& ctx);
Outcome environment_duplicate(ActionContext& ctx);
Outcome environment_select(ActionContext& ctx);
Outcome environment_current_store(ActionContext& ctx);
Outcome environment_resolved(ActionContext& ctx);

// history.cc: the caller's history and send counter
Outcome history_list(ActionContext& ctx);
Outcome history_data(ActionContext& ctx);
Outcome history_clear(ActionContext& ctx);
Outcome request_usage(ActionContext& ctx);

// transfers.cc: collections and environments in and out as files
Outcome import_store(ActionContext& ctx);
Outcome export_collection(ActionContext& ctx);
Outcome export_workspace(ActionContext& ctx);

// forks.cc: forks of collections and updates from their originals
Outcome collection_fork(ActionContext& ctx);
Outcome collection_pull_data(ActionContext& ctx);
Outcome collection_pull(ActionContext& ctx);

// mock_servers.cc: a collection's mock server
Outcome mock_data(ActionContext& ctx);
Outcome mock_store(ActionContext& ctx);
Outcome mock_delete(ActionContext& ctx);

// system.cc
Outcome system_health(ActionContext& ctx);

}  // namespace velmora::backend
