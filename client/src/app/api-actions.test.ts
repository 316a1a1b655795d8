// The typed action map against the one list of action names both programs keep,
// common/fixtures/api-actions.json, which the backend's action catalogue is pinned to as
// well. The compiler holds `DECLARED` to the map (a name the map lacks, or one it has that is
// missing here, does not build), and the test holds `DECLARED` to the shared list.
import sharedNames from '../../../common/fixtures/api-actions.json';
import type { ActionName } from './core/api/api-actions';
// Every file that adds actions to the map, so that all of the map is in view here.
import type {} from './core/model/collection-list';
import type {} from './core/model/environment-list';
import type {} from './admin/admin-types';
import type {} from './auth/account-types';
import type {} from './docs/docs-types';
import type {} from './status/health';
import type {} from './workbench/collection-tools/collection-tools-types';
import type {} from './workbench/sending/records';
import type {} from './workbench/collections-tree/collection-types';
import type {} from './workbench/environments/environment-types';
import type {} from './workbench/history/history-types';
import type {} from './workbench/transfer/transfer-types';
import type {} from './core/workspace/workspace-types';

const DECLARED: Record<ActionName, true> = {
  admin_contact_handled: true,
  admin_site_data: true,
  admin_stats: true,
  admin_user_list: true,
  admin_user_status: true,
  auth_forgot_password: true,
  auth_login: true,
  auth_logout: true,
  auth_me: true,
  auth_register: true,
  auth_resend_verification: true,
  auth_reset_password: true,
  auth_verify_email: true,
  collection_data: true,
  collection_delete: true,
  collection_duplicate: true,
  collection_fork: true,
  collection_item_data: true,
  collection_item_delete: true,
  collection_item_duplicate: true,
  collection_item_move: true,
  collection_item_store: true,
  collection_list: true,
  collection_pull: true,
  collection_pull_data: true,
  collection_store: true,
  docs_data: true,
  docs_public: true,
  docs_publish: true,
  docs_unpublish: true,
  environment_current_store: true,
  environment_data: true,
  environment_delete: true,
  environment_duplicate: true,
  environment_list: true,
  environment_resolved: true,
  environment_script_values: true,
  environment_select: true,
  environment_store: true,
  example_delete: true,
  example_store: true,
  export_collection: true,
  export_workspace: true,
  history_clear: true,
  history_data: true,
  history_list: true,
  import_store: true,
  mock_data: true,
  mock_delete: true,
  mock_store: true,
  request_history_store: true,
  request_oauth2_token: true,
  request_prepare: true,
  request_send: true,
  request_usage: true,
  system_health: true,
  workspace_data: true,
  workspace_delete: true,
  workspace_invite_accept: true,
  workspace_invite_data: true,
  workspace_invite_revoke: true,
  workspace_invite_store: true,
  workspace_list: true,
  workspace_member_leave: true,
  workspace_member_remove: true,
  workspace_member_role: true,
  workspace_member_transfer: true,
  workspace_store: true,
};

describe('the typed action map', () => {
  it('names exactly the actions of the shared list, which the backend catalogue names too', () => {
    expect(Object.keys(DECLARED).sort()).toEqual([...sharedNames].sort());
  });
});
