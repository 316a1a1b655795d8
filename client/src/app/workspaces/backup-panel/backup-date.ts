/** The backup file's name: the workspace's name and today's date in UTC. */
export function backupFileName(workspaceName: string, now = new Date()): string {
  return `${workspaceName} backup ${now.toISOString().slice(0, 10)}.velmora.json`;
}
