import { KeyValueRow } from '../../core/model/request';
import { buildQuery, paramsForUrl, parseQuery, splitUrl, urlForParams } from './query';

const row = (key: string, value = '', enabled = true): KeyValueRow => ({ key, value, description: '', enabled });

describe('splitUrl', () => {
  const cases: { url: string; base: string; query: string; hash: string }[] = [
    { url: '{{baseUrl}}/p?a=1&b#frag?x', base: '{{baseUrl}}/p', query: 'a=1&b', hash: '#frag?x' },
    { url: '{{baseUrl}}/p#x', base: '{{baseUrl}}/p', query: '', hash: '#x' },
    { url: 'http://h/p?a?b=c', base: 'http://h/p', query: 'a?b=c', hash: '' },
    { url: 'http://h/p?', base: 'http://h/p', query: '', hash: '' },
    { url: '#only', base: '', query: '', hash: '#only' },
    { url: '', base: '', query: '', hash: '' },
  ];
  for (const c of cases) {
    it(JSON.stringify(c.url), () => {
      expect(splitUrl(c.url)).toEqual({ base: c.base, query: c.query, hash: c.hash });
    });
  }
});

describe('parseQuery', () => {
  const cases: { query: string; rows: [string, string][] }[] = [
    { query: '', rows: [] },
    {
      query: 'a=1&&b=&c',
      rows: [
        ['a', '1'],
        ['b', ''],
        ['c', ''],
      ],
    },
    { query: 'q=a=b', rows: [['q', 'a=b']] },
    {
      query: 'sp=a+b&pc=%20',
      rows: [
        ['sp', 'a+b'],
        ['pc', '%20'],
      ],
    },
    { query: '=v&&', rows: [['', 'v']] },
    { query: 'x={{id}}', rows: [['x', '{{id}}']] },
  ];
  for (const c of cases) {
    it(JSON.stringify(c.query), () => {
      expect(parseQuery(c.query)).toEqual(c.rows.map(([k, v]) => row(k, v)));
    });
  }
});

describe('buildQuery', () => {
  const cases: { name: string; rows: KeyValueRow[]; query: string }[] = [
    { name: 'drops disabled and empty rows', rows: [row('a', '1'), row('b'), row('c', '3', false), row('')], query: 'a=1&b' },
    { name: 'no rows', rows: [], query: '' },
    { name: 'a value without a key', rows: [row('', 'v')], query: '=v' },
    { name: 'variables and spaces as typed', rows: [row('q', '{{term}} x+y%20')], query: 'q={{term}} x+y%20' },
    { name: '"&" and "#" in a value', rows: [row('a', 'x&y#z')], query: 'a=x%26y%23z' },
    { name: '"=" stays in a value', rows: [row('a', 'b=c')], query: 'a=b=c' },
    { name: '"&", "#" and "=" in a key', rows: [row('k&=#', '1'), row('only=key')], query: 'k%26%3D%23=1&only%3Dkey' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(buildQuery(c.rows)).toBe(c.query);
    });
  }

  it('writes every row so that it reads back as the same row', () => {
    const rows = [row('a&b', 'c&d'), row('x#', '#y'), row('k=1', 'v=2'), row('plain', 'value'), row('flag')];
    const back = parseQuery(buildQuery(rows));
    expect(back.map((r) => r.key)).toEqual(['a%26b', 'x%23', 'k%3D1', 'plain', 'flag']);
    expect(back.map((r) => r.value)).toEqual(['c%26d', '%23y', 'v=2', 'value', '']);
    expect(splitUrl(`http://h/p?${buildQuery(rows)}`).hash).toBe('');
  });
});

describe('keeping URL and Params in step', () => {
  it('rebuilds the enabled rows from a typed URL and keeps the disabled ones after them', () => {
    const url = '{{baseUrl}}/p?x=1';
    expect(paramsForUrl(url, [row('old', '1'), row('d', '4', false)])).toEqual([row('x', '1'), row('d', '4', false)]);
    expect(paramsForUrl('{{baseUrl}}/p', [row('d', '4', false)])).toEqual([row('d', '4', false)]);
  });

  const edits: { name: string; url: string; params: KeyValueRow[]; want: string }[] = [
    {
      name: 'one row unchecked',
      url: '{{baseUrl}}/p?a=1&b=2#top',
      params: [row('a', '1', false), row('b', '2')],
      want: '{{baseUrl}}/p?b=2#top',
    },
    {
      name: 'both rows unchecked',
      url: '{{baseUrl}}/p?a=1&b=2#top',
      params: [row('a', '1', false), row('b', '2', false)],
      want: '{{baseUrl}}/p#top',
    },
    { name: 'a typed "a=" rewritten as "a"', url: 'h/p?a=', params: [row('a'), row('b', '2')], want: 'h/p?a&b=2' },
    { name: 'a first row on a URL without a query', url: 'h/p', params: [row('q', 'x y')], want: 'h/p?q=x y' },
    { name: 'a value with "&" and "#"', url: 'h/p#h', params: [row('q', 'a&b#c')], want: 'h/p?q=a%26b%23c#h' },
  ];
  for (const c of edits) {
    it(`writes the URL for Params edits: ${c.name}`, () => {
      expect(urlForParams(c.url, c.params)).toBe(c.want);
    });
  }
});
