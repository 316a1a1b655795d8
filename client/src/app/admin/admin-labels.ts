import type { AdminStats } from './admin-types';

/** One counter card. */
export interface StatCard {
  label: string;
  value: number;
}

/** The usage cards in their fixed order; none until the counters have loaded. */
export function statCards(stats: AdminStats | null): StatCard[] {
  if (stats === null) return [];
  return [
    { label: 'Users', value: stats.users },
    { label: 'Verified', value: stats.verified_users },
    { label: 'Signed up today', value: stats.signups_today },
    { label: 'Team workspaces', value: stats.team_workspaces },
    { label: 'Pending invites', value: stats.pending_invites },
    { label: 'Blocked', value: stats.blocked_users },
  ];
}

/** How many pages of `perPage` rows `total` rows fill; at least one. */
export function pageCount(total: number, perPage: number): number {
  return Math.max(1, Math.ceil(total / perPage));
}

export function userCount(total: number): string {
  return `${total} ${total === 1 ? 'user' : 'users'}`;
}

/** A waitlist entry's platforms, or "Any" when it named none. */
export function platformsText(platforms: string[] | undefined): string {
  return platforms && platforms.length > 0 ? platforms.join(', ') : 'Any';
}

/** A mail link whose address cannot add headers or recipients of its own. */
export function mailLink(address: string): string {
  return `mailto:${encodeURIComponent(address).replace(/%40/g, '@')}`;
}
