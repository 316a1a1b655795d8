// Files chosen for a body, turned into standard base64 for the local routes' JSON records.

// Bytes handed to one String.fromCharCode call: well under every engine's argument limit.
const SLICE = 32_768;

/**
 * The file's bytes as standard base64 with padding. The binary text is built slice by slice
 * and encoded once: encoding slices separately would pad each of them and corrupt the text.
 */
export async function fileToBase64(file: Blob): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let binary = '';
  for (let at = 0; at < bytes.length; at += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(at, at + SLICE));
  }
  return btoa(binary);
}
