import { formatBytes, statusTone } from './response-format';

describe('statusTone', () => {
  const error = { color: 'var(--vl-er)', background: 'var(--vl-ers)' };
  const success = { color: 'var(--vl-ok)', background: 'var(--vl-oks)' };
  const redirect = { color: 'var(--vl-vr)', background: 'var(--vl-vrs)' };
  const warning = { color: 'var(--vl-post)', background: 'rgba(251,191,36,.14)' };
  const cases: [string, number | null | undefined, object][] = [
    ['absent', undefined, error],
    ['null', null, error],
    ['zero (no reply)', 0, error],
    ['100 continue', 100, success],
    ['200', 200, success],
    ['204 no content', 204, success],
    ['299', 299, success],
    ['300', 300, redirect],
    ['302', 302, redirect],
    ['399', 399, redirect],
    ['400', 400, warning],
    ['404', 404, warning],
    ['499', 499, warning],
    ['500', 500, error],
    ['503', 503, error],
  ];
  it.each(cases)('%s', (_name, status, want) => expect(statusTone(status)).toEqual(want));
});

describe('formatBytes', () => {
  const cases: [number | null | undefined, string][] = [
    [undefined, '—'],
    [null, '—'],
    [0, '0 B'],
    [1, '1 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.00 MB'],
    [10 * 1024 * 1024, '10.00 MB'],
  ];
  it.each(cases)('%s bytes read "%s"', (n, want) => expect(formatBytes(n)).toBe(want));
});
