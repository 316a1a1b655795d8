/** The workspace id of a `/w/<digits>` address (`/w/12?tab=docs` gives 12), otherwise null. */
export function currentWorkspaceId(url: string): number | null {
  const match = /^\/w\/(\d+)/.exec(url);
  return match ? Number(match[1]) : null;
}
