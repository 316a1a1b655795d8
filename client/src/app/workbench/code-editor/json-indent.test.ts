import { reindentJson } from './json-indent';

describe('reindentJson', () => {
  const kept: { name: string; input: string; want: string }[] = [
    { name: 'a big integer', input: '{"id":12345678901234567890123}', want: '{\n  "id": 12345678901234567890123\n}' },
    { name: 'trailing zeros', input: '[1.50,2.0]', want: '[\n  1.50,\n  2.0\n]' },
    { name: 'exponents', input: '[1e3,-2E+10,0.5e-7]', want: '[\n  1e3,\n  -2E+10,\n  0.5e-7\n]' },
    { name: 'duplicate keys, in order', input: '{"a":1,"a":2}', want: '{\n  "a": 1,\n  "a": 2\n}' },
    { name: 'integer-like keys keep their order', input: '{"b":1,"2":0}', want: '{\n  "b": 1,\n  "2": 0\n}' },
    {
      name: 'escapes as written',
      input: '["\\u00e9\\/","\\"q\\"","\\\\","a\\\\\\"b"]',
      want: '[\n  "\\u00e9\\/",\n  "\\"q\\"",\n  "\\\\",\n  "a\\\\\\"b"\n]',
    },
    { name: 'structure characters inside strings', input: '{"k{[,:":"]},: x"}', want: '{\n  "k{[,:": "]},: x"\n}' },
    { name: 'non-ASCII text', input: '{"é":"€😀"}', want: '{\n  "é": "€😀"\n}' },
    {
      name: 'nesting',
      input: '{"a":{"b":[1,{"c":null}]},"d":true}',
      want: '{\n  "a": {\n    "b": [\n      1,\n      {\n        "c": null\n      }\n    ]\n  },\n  "d": true\n}',
    },
    {
      name: 'empty containers, with white space inside',
      input: '{"o":{ },"l":[\n],"e":{}}',
      want: '{\n  "o": {},\n  "l": [],\n  "e": {}\n}',
    },
    { name: 'a bare scalar with white space around', input: ' \n 42 \t', want: '42' },
    { name: 'a bare string', input: '"x y"', want: '"x y"' },
    { name: 'top-level empty list', input: '[]', want: '[]' },
    { name: 'already indented another way', input: '{\r\n\t"a" :\t[ 1 , 2 ]\r\n}', want: '{\n  "a": [\n    1,\n    2\n  ]\n}' },
  ];
  for (const c of kept) {
    it(`keeps every token: ${c.name}`, () => {
      expect(reindentJson(c.input)).toBe(c.want);
    });
  }

  it('lays out plain data exactly as JSON.stringify with two spaces', () => {
    const data = { a: [1, 'two', { three: [null, false, []] }], b: {}, c: 'x"y\\z', d: [[[]]] };
    const compact = JSON.stringify(data);
    expect(reindentJson(compact)).toBe(JSON.stringify(data, null, 2));
    expect(reindentJson(JSON.stringify(data, null, 2))).toBe(JSON.stringify(data, null, 2));
  });

  it('grows past deep nesting and results many times longer than the text', () => {
    let deep: unknown = [1, 'x', {}];
    for (let d = 0; d < 60; d++) deep = d % 2 ? [deep, d] : { [`k${d}`]: deep, n: d };
    expect(reindentJson(JSON.stringify(deep))).toBe(JSON.stringify(deep, null, 2));
    const long = ['a'.repeat(100_000), '\\"'.repeat(10_000)];
    expect(reindentJson(JSON.stringify(long))).toBe(JSON.stringify(long, null, 2));
  });

  it('indents by the given text', () => {
    expect(reindentJson('{"a":[1]}', '\t')).toBe('{\n\t"a": [\n\t\t1\n\t]\n}');
  });

  const invalid: { name: string; input: string }[] = [
    { name: 'empty text', input: '' },
    { name: 'only white space', input: '  \n' },
    { name: 'a member without a value', input: '{"a":}' },
    { name: 'a trailing comma', input: '[1,]' },
    { name: 'single quotes', input: "{'a':1}" },
    { name: 'an unclosed string', input: '["abc]' },
    { name: 'two values', input: '1 2' },
    { name: 'a leading zero', input: '01' },
    { name: 'a raw line break in a string', input: '"a\nb"' },
    { name: 'a byte order mark', input: '\ufeff{}' },
    { name: 'a variable reference', input: '{"a": {{x}}}' },
  ];
  for (const c of invalid) {
    it(`refuses ${c.name}`, () => {
      expect(reindentJson(c.input)).toBeNull();
    });
  }
});
