import { fileToBase64 } from './file-base64';

describe('fileToBase64', () => {
  const bytes = (n: number) => Uint8Array.from({ length: n }, (_, i) => (i * 7 + 3) % 256);
  const plain = (data: Uint8Array) => btoa(Array.from(data, (b) => String.fromCharCode(b)).join(''));
  // Sizes around the 32,768-byte slice: every one must encode exactly like the whole file at once.
  it.each([0, 1, 2, 3, 32_767, 32_768, 32_769, 65_537, 100_000])('%i bytes', async (n) => {
    const data = bytes(n);
    expect(await fileToBase64(new Blob([data]))).toBe(plain(data));
  });
});
