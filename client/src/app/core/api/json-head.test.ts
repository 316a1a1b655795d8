import { jsonHead } from './json-head';

describe('jsonHead', () => {
  const cases: { name: string; text: string; depth: number; limit?: number; want: string | null }[] = [
    { name: 'nothing complete yet', text: '{"data":{"items":[{"id":1', depth: 3, want: null },
    {
      name: 'cut after the last complete element',
      text: '{"data":{"items":[{"id":1},{"id":2},{"id"',
      depth: 3,
      want: '{"data":{"items":[{"id":1},{"id":2}]}}',
    },
    {
      name: 'a complete element before its comma',
      text: '{"data":{"items":[{"id":1},{"id":2}',
      depth: 3,
      want: '{"data":{"items":[{"id":1},{"id":2}]}}',
    },
    { name: 'scalar elements end at their comma', text: '[1,22,33', depth: 1, want: '[1,22]' },
    { name: 'the whole text', text: '{"a":[{"b":1},{"b":2}]}', depth: 2, want: '{"a":[{"b":1},{"b":2}]}' },
    {
      name: 'brackets, commas and escaped quotes inside strings count for nothing',
      text: '[{"n":"a},{\\"x\\":[1,"},{"n":"]\\\\"},{"n":"b',
      depth: 1,
      want: '[{"n":"a},{\\"x\\":[1,"},{"n":"]\\\\"}]',
    },
    { name: 'elements of deeper arrays are not cut', text: '[{"tags":["a","b"', depth: 1, want: null },
    { name: 'an earlier array at the same depth', text: '{"c":[{"id":1}],"items":[{"id"', depth: 2, want: '{"c":[{"id":1}]}' },
    {
      name: 'only the first characters up to the limit',
      text: '[{"id":1},{"id":2},{"id":3}]',
      depth: 1,
      limit: 20,
      want: '[{"id":1},{"id":2}]',
    },
    { name: 'a limit inside a string', text: '[{"id":1},{"n":"long name"}]', depth: 1, limit: 20, want: '[{"id":1}]' },
    { name: 'a closing bracket that does not match ends the scan', text: '[{"id":1},{"id":2]},{"id":3}]', depth: 1, want: '[{"id":1}]' },
    { name: 'not JSON', text: 'Bad Gateway', depth: 1, want: null },
    { name: 'an empty text', text: '', depth: 1, want: null },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(jsonHead(c.text, c.depth, c.limit ?? Infinity)).toBe(c.want);
    });
  }

  // Random documents shaped like a collection list, cut at every length: a head always parses,
  // holds the list's first elements unchanged, and everything before the list whole.
  it('gives the first elements of any document, cut anywhere', () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % n;
    };
    const awkward = ['', 'a', '"', '\\', ']', '}', ',', '[{', 'é', '\u2028', '\\"]},'];
    const text = () => Array.from({ length: random(4) }, () => awkward[random(awkward.length)]).join('');
    const value = (level: number): unknown => {
      const kind = random(level > 2 ? 3 : 5);
      if (kind === 0) return random(1000) - 500;
      if (kind === 1) return text();
      if (kind === 2) return [null, true, false][random(3)];
      if (kind === 3) return Array.from({ length: random(3) }, () => value(level + 1));
      return Object.fromEntries(Array.from({ length: random(3) }, () => [text(), value(level + 1)]));
    };
    let withItems = 0;
    for (let round = 0; round < 40; round++) {
      const items = Array.from({ length: random(6) }, () => ({ id: random(100), name: text(), more: value(2) }));
      const whole = { data: { collections: [value(2)], items }, message: text() };
      const json = JSON.stringify(whole);
      for (let length = 0; length <= json.length; length++) {
        const head = jsonHead(json.slice(0, length), 3, Infinity);
        if (head === null) continue;
        const got = JSON.parse(head) as { data: { collections: unknown[]; items?: unknown[] } };
        expect(json.startsWith(head.replace(/[\]}]*$/, ''))).toBe(true);
        if (got.data.items === undefined) continue;
        expect(got.data.collections).toEqual(whole.data.collections);
        expect(got.data.items).toEqual(items.slice(0, got.data.items.length));
        withItems++;
      }
    }
    expect(withItems).toBeGreaterThan(1000);
  });
});
