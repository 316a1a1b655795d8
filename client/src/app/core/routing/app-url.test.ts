import { safeAppUrl } from './app-url';

describe('safeAppUrl', () => {
  const origin = 'http://localhost:4200';
  const cases: { name: string; input: string | null; want: string }[] = [
    { name: 'absent', input: null, want: '/' },
    { name: 'empty', input: '', want: '/' },
    { name: 'path with query', input: '/w/12?tab=docs', want: '/w/12?tab=docs' },
    { name: 'path with fragment', input: '/p/abc#intro', want: '/p/abc#intro' },
    { name: 'root', input: '/', want: '/' },
    { name: 'other origin', input: 'https://evil.example/w/1', want: '/' },
    { name: 'protocol-relative', input: '//evil.example/x', want: '/' },
    { name: 'backslash trick', input: '/\\evil.example', want: '/' },
    { name: 'script address', input: 'javascript:alert(1)', want: '/' },
    { name: 'relative path', input: 'w/12', want: '/' },
    { name: 'control character', input: '/w/1\n//evil', want: '/' },
    { name: 'dot segments stay inside', input: '/a/../w/3', want: '/w/3' },
  ];
  for (const c of cases) {
    it(c.name, () => expect(safeAppUrl(c.input, origin)).toBe(c.want));
  }
});
