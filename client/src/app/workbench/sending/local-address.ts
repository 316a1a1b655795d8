// Where the local routes reach: the desktop program's agent address, and the test of
// whether a URL's host lies on this machine or a private network (the browser copy sends
// only those through the agent). The test is a routing hint; the backend refuses private
// targets on its own.

/** The local agent on this machine; the route choice probes `/health`, sends go to `/send`. */
export const AGENT_URL = 'http://127.0.0.1:47123';

function privateIpv4(host: string): boolean | null {
  const parts = host.split('.');
  if (parts.length !== 4 || !parts.every((p) => /^\d+$/.test(p))) return null;
  const [a, b] = parts.map(Number);
  return (
    a === 10 ||
    a === 127 ||
    (a === 192 && b === 168) ||
    (a === 172 && b >= 16 && b <= 31) ||
    (a === 169 && b === 254) ||
    (a === 100 && b >= 64 && b <= 127)
  );
}

/** True when the URL's host is this machine or a private or link-local address; an unparseable URL is not. */
export function isPrivateAddress(url: string): boolean {
  let host: string;
  try {
    // The URL parser lower-cases the host and writes IPv4 addresses in dotted-quad form.
    host = new URL(url).hostname;
  } catch {
    return false;
  }
  if (host.startsWith('[') && host.endsWith(']')) host = host.slice(1, -1);
  if (host === 'localhost' || host.endsWith('.localhost') || host.endsWith('.local') || host.endsWith('.internal')) return true;
  if (host.includes(':')) return host === '::1' || host.startsWith('fc') || host.startsWith('fd') || host.startsWith('fe80');
  if (!host.includes('.')) return true;
  return privateIpv4(host) ?? false;
}
