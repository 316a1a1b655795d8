import type { Action, NoFields } from '../core/api/api-actions';

/** Usage counters of the whole service. */
export interface AdminStats {
  users: number;
  verified_users: number;
  signups_today: number;
  team_workspaces: number;
  pending_invites: number;
  blocked_users: number;
}

/** One account in the super-administrator's user list. */
export interface AdminUserRow {
  id: number;
  name: string;
  email: string;
  is_super_admin: boolean;
  email_verified_at: string | null;
  plan_name: string | null;
  workspaces_count: number;
  last_login_at: string | null;
  created_at: string;
  /** False means blocked. */
  is_active: boolean;
}

/** A message sent through the public website's contact form. */
export interface ContactMessage {
  id: number;
  name: string;
  email: string;
  company: string;
  topic: string;
  message: string;
  created_at: string;
  /** Null while the message is open. */
  handled_at: string | null;
}

export interface WaitlistEntry {
  id: number;
  email: string;
  platforms?: string[];
  source: string | null;
  created_at: string;
}

/** The public website's figures for a period of `days`. */
export interface SiteData {
  days: number;
  visits: number;
  waitlist_total: number;
  contacts_open: number;
  top_pages: { path: string; visits: number }[];
  referrers: { host: string; visits: number }[];
  contacts: ContactMessage[];
  waitlist: WaitlistEntry[];
}

export type SitePeriod = 7 | 30 | 90;

declare module '../core/api/api-actions' {
  interface ApiActions {
    admin_stats: Action<NoFields, AdminStats>;
    admin_user_list: Action<{ search: string; page: number; per_page: number }, { index: AdminUserRow[]; totalRows: number }>;
    admin_user_status: Action<{ user_id: number; is_active: boolean }, unknown>;
    admin_site_data: Action<{ days: SitePeriod }, SiteData>;
    admin_contact_handled: Action<{ contact_id: number; handled: boolean }, unknown>;
  }
}
