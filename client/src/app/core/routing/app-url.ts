/**
 * `value` when it is an address inside this client (a path of the client's own origin,
 * with its query and fragment), otherwise "/". Protects the redirect after sign-in from
 * addresses such as "//host", "https://host" or "javascript:".
 */
export function safeAppUrl(value: string | null | undefined, origin = location.origin): string {
  if (!value || !value.startsWith('/') || value.startsWith('//') || value.startsWith('/\\')) return '/';
  // Control characters and backslashes are read differently by browsers and the router.
  // eslint-disable-next-line no-control-regex -- matching control characters is the point
  if (/[\u0000-\u001f\u007f\\]/.test(value)) return '/';
  let url: URL;
  try {
    url = new URL(value, origin);
  } catch {
    return '/';
  }
  if (url.origin !== new URL(origin).origin) return '/';
  return url.pathname + url.search + url.hash;
}
