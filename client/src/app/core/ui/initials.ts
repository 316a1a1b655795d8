/** Up to two capitals for the avatar: "?" without a name, "" for white space only. */
export function initials(name: string | null | undefined): string {
  if (name === null || name === undefined) return '?';
  return name
    .split(/\s+/)
    .filter((piece) => piece !== '')
    .slice(0, 2)
    .map((piece) => piece[0].toUpperCase())
    .join('');
}
