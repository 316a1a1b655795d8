import { reindentJson, reindentJsonGroups, reindentJsonLines } from './json-indent';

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
    { name: 'lone surrogates', input: '["\ud800",{"\udc00":1}]', want: '[\n  "\ud800",\n  {\n    "\udc00": 1\n  }\n]' },
    { name: 'every escape', input: '["\\b\\f\\n\\r\\t\\/\\u00AFx"]', want: '[\n  "\\b\\f\\n\\r\\t\\/\\u00AFx"\n]' },
    { name: 'negative zero and signed exponents', input: '[-0,0e0,-0.0E-0,1e+2]', want: '[\n  -0,\n  0e0,\n  -0.0E-0,\n  1e+2\n]' },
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

  // The result is made in pieces of a few thousand code units: long strings, escapes and
  // line breaks longer than a piece (a wide indent, nested) must come out whole wherever a
  // piece ends.
  it('gives the same text wherever the pieces of the result meet', () => {
    const indent = ' '.repeat(683);
    const line = (depth: number) => `\n${indent.repeat(depth)}`;
    for (let shift = 0; shift < 12; shift++) {
      const long = 'x'.repeat(8_180 + shift);
      const escapes = 'q\\"\\\\'.repeat(3_000 + shift);
      const levels = 10 + shift;
      let deep = '';
      for (let d = 0; d < levels; d++) deep += `[${line(d + 2)}`;
      deep += '"end"';
      for (let d = levels - 1; d >= 0; d--) deep += `${line(d + 1)}]`;
      const compact = `{"long":"${long}","escapes":"${escapes}","deep":${'['.repeat(levels)}"end"${']'.repeat(levels)},"after":[1.5,true]}`;
      const want = `{${line(1)}"long": "${long}",${line(1)}"escapes": "${escapes}",${line(1)}"deep": ${deep},${line(1)}"after": [${line(2)}1.5,${line(2)}true${line(1)}]\n}`;
      expect(reindentJson(compact, indent)).toBe(want);
    }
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
    { name: 'a lone minus', input: '-' },
    { name: 'a dot without digits after it', input: '1.' },
    { name: 'a dot without digits before it', input: '.5' },
    { name: 'an exponent without digits', input: '1e+' },
    { name: 'a plus sign', input: '+1' },
    { name: 'a cut literal', input: 'tru' },
    { name: 'a literal running on', input: 'nulll' },
    { name: 'a capital literal', input: 'True' },
    { name: 'an unknown escape', input: '"\\x"' },
    { name: 'a short unicode escape', input: '"\\u12"' },
    { name: 'a unicode escape with a non-hex digit', input: '"\\u12g4"' },
    { name: 'a tab inside a string', input: '"a\tb"' },
    { name: 'a key without quotes', input: '{a:1}' },
    { name: 'a key without a colon', input: '{"a" 1}' },
    { name: 'a key without a value, last', input: '{"a"}' },
    { name: 'a comma with nothing before it', input: '[,1]' },
    { name: 'a trailing comma in an object', input: '{"a":1,}' },
    { name: 'a bracket of the other kind', input: '[1}' },
    { name: 'an unclosed list', input: '[1,[2]' },
    { name: 'a closing bracket too many', input: '[1]]' },
    { name: 'a comment', input: '[1/*x*/]' },
    { name: 'a non-breaking space between tokens', input: '[1,\u00a02]' },
  ];
  for (const c of invalid) {
    it(`refuses ${c.name}`, () => {
      expect(reindentJson(c.input)).toBeNull();
    });
  }

  // Texts near valid JSON, made by a few random edits of valid ones: the re-indenter must
  // accept exactly those JSON.parse accepts, and change nothing in them but white space.
  it('accepts exactly what JSON.parse accepts', () => {
    let seed = 7;
    const random = (below: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % below;
    };
    const scalars = ['1.50', '-0.5e-7', '12345678901234567890', 'true', 'false', 'null', '"s\\u00e9\\\\"', '"\ud800😀"', '""'];
    const value = (depth: number): string => {
      const roll = random(10);
      if (depth > 3 || roll < 4) return scalars[random(scalars.length)];
      const count = random(4);
      const parts = Array.from({ length: count }, (_, k) => (roll < 7 ? value(depth + 1) : `"k${k}" :${value(depth + 1)}`));
      return roll < 7 ? `[${parts.join(', ')}]` : `{ ${parts.join(',\n')} }`;
    };
    const pieces = [...'{}[],:"\\u019-+.eEtrnlfas/b x', '\n', '\t', '\r', '\u0001', '\u00a0'];
    let accepted = 0;
    for (let round = 0; round < 4000; round++) {
      let text = value(0);
      for (let edit = 1 + random(2); edit > 0; edit--) {
        const at = random(text.length + 1);
        const piece = pieces[random(pieces.length)];
        const kind = random(3);
        text = kind === 0 ? text.slice(0, at) + piece + text.slice(at) : text.slice(0, at) + (kind === 1 ? '' : piece) + text.slice(at + 1);
      }
      let parses = true;
      try {
        JSON.parse(text);
      } catch {
        parses = false;
      }
      const result = reindentJson(text);
      expect({ text, accepted: result !== null }).toEqual({ text, accepted: parses });
      if (result !== null) {
        accepted++;
        expect(result.replace(/[ \n\t\r]/g, '')).toBe(text.replace(/[ \n\t\r]/g, ''));
      }
    }
    // Both sides of the line are well represented.
    expect(accepted).toBeGreaterThan(400);
    expect(accepted).toBeLessThan(3600);
  });
});

describe('reindentJsonLines', () => {
  // The lines are cut from the pieces the result is made in (8,192 code units each): a line can
  // end on either side of where a piece ends, or run across several pieces.
  const texts: { name: string; input: string }[] = [
    { name: 'nested records', input: '{"a":{"b":[1,{"c":null}]},"d":[],"e":"x"}' },
    { name: 'a bare scalar (one line)', input: ' 42 ' },
    { name: 'CR LF between tokens, escaped CR LF inside strings', input: '{\r\n  "a": "x\\r\\ny",\r\n  "b": [\r\n 1 ]\r\n}' },
    { name: 'lines longer than several pieces', input: `["${'x'.repeat(20_000)}",{"k":"${'\\"'.repeat(9_000)}"}]` },
    // The first line feed after the string stands at 7 + its length.
    ...Array.from({ length: 24 }, (_, shift) => ({
      name: `a line feed at ${shift - 12} from where the first piece ends`,
      input: `["${'y'.repeat(8_192 - 7 + shift - 12)}",1,[2]]`,
    })),
  ];
  for (const t of texts) {
    it(`is the re-indented text split at its line feeds: ${t.name}`, () => {
      const text = reindentJson(t.input)!;
      expect(reindentJsonLines(t.input)).toEqual(text.split('\n'));
    });
  }

  it('is null where the text is not JSON, a raw CR LF inside a string among them', () => {
    for (const input of ['{"a":', '["a\r\nb"]', '[1,]', '']) expect(reindentJsonLines(input)).toBeNull();
  });
});

describe('reindentJsonGroups', () => {
  // Groups end wherever their size falls, on either side of where a piece of the result ends:
  // 4,000 records make about 36,000 lines, several pieces.
  const records = `[${Array.from({ length: 4_000 }, (_, k) => `{"id":${k},"tags":["x",${k % 7}],"n":{"a":null}}`).join(',')}]`;
  const inputs: [string, string][] = [
    ['records across many pieces', records],
    ['a bare scalar (one line)', ' 42 '],
    ['a line longer than several pieces', `["${'x'.repeat(20_000)}",1]`],
  ];
  for (const [name, input] of inputs) {
    it(`cuts the lines in order into groups of the size asked, only the last shorter: ${name}`, () => {
      const lines = reindentJsonLines(input)!;
      for (const size of [1, 2, 32, 1_000, lines.length, lines.length + 1]) {
        const groups = reindentJsonGroups(input, size, (group) => group)!;
        expect(groups.flat()).toEqual(lines);
        expect(groups.length).toBe(Math.ceil(lines.length / size));
        expect(groups.slice(0, -1).every((group) => group.length === size)).toBe(true);
      }
    });
  }

  it('hands each group to the maker and answers what it made; null where the text is not JSON', () => {
    expect(reindentJsonGroups('[1,[2]]', 2, (group) => group.join('|'))).toEqual(['[|  1,', '  [|    2', '  ]|]']);
    expect(reindentJsonGroups('[1,]', 2, (group) => group)).toBeNull();
  });
});
