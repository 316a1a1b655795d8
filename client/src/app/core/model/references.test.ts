import { findReferences } from './references';

// The expression the scanner stands for; it decides the expected names on small inputs.
const REFERENCE = /\{\{\s*([^{}]+?)\s*\}\}/g;
const byExpression = (text: string) =>
  [...text.matchAll(REFERENCE)].map((m) => ({ start: m.index, end: m.index + m[0].length, name: m[1] }));

describe('findReferences', () => {
  const cases: { text: string; names: string[] }[] = [
    { text: '{{ baseUrl }}/x', names: ['baseUrl'] },
    { text: '{{  spaced name  }}', names: ['spaced name'] },
    { text: '{{x}}{{y}}', names: ['x', 'y'] },
    { text: '{{}}', names: [] },
    { text: '{{x}', names: [] },
    { text: '{{a{b}}', names: [] },
    { text: '{{{x}}}', names: ['x'] },
    { text: '{{ }}', names: [' '] },
    { text: '{{   }}', names: [' '] },
    { text: '{{\t\n}}', names: ['\n'] },
    { text: '{{a}b}}', names: [] },
    { text: '{{a{{b}}', names: ['b'] },
    { text: '{{{{x}}}}', names: ['x'] },
    { text: 'no braces at all', names: [] },
    { text: '}}{{x}}{{', names: ['x'] },
    { text: '{{\u00a0x\u3000}}', names: ['x'] },
    { text: '{{ $guid }}?a={{a b}}&{{ {{c}} }}', names: ['$guid', 'a b', 'c'] },
    { text: '{{ a\u200bb }}', names: ['a\u200bb'] },
  ];
  for (const c of cases) {
    it(`finds ${JSON.stringify(c.names)} in ${JSON.stringify(c.text)}`, () => {
      const found = findReferences(c.text);
      expect(found.map((r) => r.name)).toEqual(c.names);
      expect(found).toEqual(byExpression(c.text));
    });
  }

  it('gives the offsets of each whole occurrence', () => {
    expect(findReferences('{{{x}}}')).toEqual([{ start: 1, end: 6, name: 'x' }]);
    expect(findReferences('a{{ b }}c')).toEqual([{ start: 1, end: 8, name: 'b' }]);
  });

  it('agrees with the expression on every short text over its alphabet', () => {
    const alphabet = ['{', '}', ' ', 'a'];
    const texts = [''];
    for (let len = 1; len <= 7; len++) {
      for (const t of texts.filter((x) => x.length === len - 1)) for (const ch of alphabet) texts.push(t + ch);
    }
    for (const text of texts) expect(findReferences(text), JSON.stringify(text)).toEqual(byExpression(text));
  });

  it('stays linear on long runs of white space and braces', () => {
    const text = '{{a' + ' '.repeat(200_000) + 'b' + '{{'.repeat(100_000) + '{{ x }}';
    expect(findReferences(text)).toEqual([{ start: text.length - 7, end: text.length, name: 'x' }]);
  });
});
