/**
 * Saving JSON as a file in the user's downloads, through a temporary object URL that is
 * revoked at once, and the file-name rules the downloads follow.
 */

/** Each run of characters other than letters, digits, "_", ".", "(", ")", space and "-" becomes one "_". */
export function downloadName(name: string): string {
  return name.replace(/[^\w.() -]+/g, '_');
}

/** The narrower rule of environment files, which replaces spaces and parentheses too. */
export function environmentFileName(name: string): string {
  return `${name.replace(/[^\w.-]+/g, '_')}.postman_environment.json`;
}

/** Saves a JSON value, indented by two spaces, under the cleaned file name. */
export function downloadJson(value: unknown, fileName: string): void {
  const url = URL.createObjectURL(new Blob([JSON.stringify(value, null, 2)], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = downloadName(fileName);
  link.click();
  URL.revokeObjectURL(url);
}
