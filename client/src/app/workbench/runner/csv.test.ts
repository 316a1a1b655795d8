import { parseCsv } from './csv';
import { readDataFile } from './data-file';

describe('parseCsv', () => {
  it.each([
    [
      'a header and rows',
      'user,pass\na,1\nb,2',
      [
        { user: 'a', pass: '1' },
        { user: 'b', pass: '2' },
      ],
    ],
    ['CRLF and a lone CR end records', 'u\r\na\rb\r\n', [{ u: 'a' }, { u: 'b' }]],
    [
      'a blank record is dropped, even with commas and spaces',
      'u,v\na,1\n\n , \nb,2',
      [
        { u: 'a', v: '1' },
        { u: 'b', v: '2' },
      ],
    ],
    [
      'a quoted cell holds a comma, a doubled quote and a line break',
      'note,n\n"a, ""quoted""\nline",1',
      [{ note: 'a, "quoted"\nline', n: '1' }],
    ],
    ['a quote opens in the middle of a cell', 'u\nab"c,d"e', [{ u: 'abc,de' }]],
    ['header names are trimmed, cells are not', ' user , pass \n a , 1 ', [{ user: ' a ', pass: ' 1 ' }]],
    [
      'a short record is padded, a long one cut',
      'a,b,c\n1\n1,2,3,4',
      [
        { a: '1', b: '', c: '' },
        { a: '1', b: '2', c: '3' },
      ],
    ],
    ['empty fields stay empty', 'a,b\n,x', [{ a: '', b: 'x' }]],
    ['a repeated name keeps the later column', 'a,a\n1,2', [{ a: '2' }]],
    ['a byte-order mark is not part of the first name', '\uFEFFuser\nx', [{ user: 'x' }]],
    ['a quote left open runs to the end', 'u\n"a,\nb', [{ u: 'a,\nb' }]],
    ['a header only', 'user,pass\n', []],
    ['nothing', '', []],
  ])('%s', (_, text, rows) => {
    expect(parseCsv(text)).toEqual(rows);
  });
});

describe('reading a data file', () => {
  const list = (n: number) => JSON.stringify(Array.from({ length: n }, (_, i) => ({ i })));
  it.each([
    ['a CSV with an empty data row gives two rows', 'data.csv', 'user\na\n\nb\n', { rows: [{ user: 'a' }, { user: 'b' }] }],
    [
      'JSON values that are not text become their JSON',
      'data.JSON',
      '[{"u":"a","n":1,"o":{"k":true},"z":null}, null]',
      { rows: [{ u: 'a', n: '1', o: '{"k":true}', z: 'null' }, {}] },
    ],
    ['a text starting with [ is JSON whatever the name', 'rows.csv', ' [{"a":"1"}]', { rows: [{ a: '1' }] }],
    ['a JSON object', 'd.json', '{"user":"a"}', { error: 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].' }],
    ['a list of texts', 'd.json', '["abc"]', { error: 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].' }],
    ['a list of numbers', 'd.json', '[5]', { error: 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].' }],
    ['a list of lists', 'd.json', '[[1, 2]]', { error: 'The JSON file must be a list of objects, like [{"user": "a"}, {"user": "b"}].' }],
    ['an empty list', 'd.json', '[]', { error: 'The file has no data rows.' }],
    ['a CSV header only', 'd.csv', 'a,b', { error: 'The file has no data rows.' }],
    ['1,000 rows are taken', 'd.json', list(1000), { rows: expect.any(Array) }],
    ['1,001 rows are too many', 'd.json', list(1001), { error: 'Use up to 1,000 rows per run.' }],
  ])('%s', (_, name, text, want) => {
    expect(readDataFile(name, text)).toEqual(want);
  });

  it.each([
    ['a syntax error the parser places', 'd.json', '[\n{"a":1},\n{"b":2}\n{"c":3}]', 'The file is not valid JSON: check line 4.'],
    ['a place after CR LF line ends', 'd.json', '[\r\n{"a" 1}]', 'The file is not valid JSON: check line 2.'],
    ['a file cut short', 'd.json', '[{"a":', 'The file is not valid JSON.'],
    ['a stray token the parser does not place', 'd.json', '[{"a":1}\n,\n}]', 'The file is not valid JSON.'],
  ])('words a JSON syntax error in a sentence: %s', (_, name, text, error) => {
    expect(readDataFile(name, text)).toEqual({ error });
  });
});
