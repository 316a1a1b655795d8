import { newRequest } from '../../core/model/request';
import type { CollectionRecord } from '../../core/model/collection-list';
import { afterPreRequest, foldWrites, scriptVars, scriptsFor, toScriptRequest } from './send-scripts';

const collection = (scripts: CollectionRecord['scripts']) => ({ id: 1, scripts }) as CollectionRecord;

describe('scriptsFor', () => {
  const cases: [string, CollectionRecord['scripts'], { pre: string; test: string } | undefined, string[], string[]][] = [
    [
      'both levels, the collection first',
      { pre: 'a', test: 'b' },
      { pre: 'c', test: 'd' },
      ['Collection pre-request', 'Pre-request'],
      ['Collection post-response', 'Post-response'],
    ],
    ['a request script of white space only', { pre: 'a' }, { pre: ' \n\t', test: '' }, ['Collection pre-request'], []],
    ['a collection without scripts', null, { pre: 'c', test: '' }, ['Pre-request'], []],
  ];
  it.each(cases)('%s', (_name, own, request, pre, test) => {
    const got = scriptsFor({ collection_id: 1, request: { ...newRequest(), scripts: request ?? { pre: '', test: '' } } }, [
      collection(own),
    ]);
    expect([got.pre.map((s) => s.label), got.test.map((s) => s.label)]).toEqual([pre, test]);
  });

  it('gives an unsaved tab only its own scripts, and a folder none', () => {
    const request = { ...newRequest(), scripts: { pre: 'x', test: '' } };
    expect(scriptsFor({ collection_id: 0, request }, [collection({ pre: 'a' })]).pre).toEqual([{ label: 'Pre-request', code: 'x' }]);
    expect(scriptsFor({ collection_id: 1 }, [collection({ pre: 'a' })]).pre).toEqual([{ label: 'Collection pre-request', code: 'a' }]);
  });
});

describe('script inputs', () => {
  it('splits the resolved values by source; a later entry of a name wins', () => {
    const vars = scriptVars(
      [
        { key: 'a', value: '1', secret: false, source: 'environment' },
        { key: 'a', value: '2', secret: false, source: 'environment' },
        { key: 'a', value: 'g', secret: false, source: 'global' },
      ],
      { id: 3, name: 'Staging' },
    );
    expect(vars).toEqual({ environment: { a: '2' }, globals: { a: 'g' }, environmentId: 3, environmentName: 'Staging' });
    expect(scriptVars([], null)).toEqual({ environment: {}, globals: {}, environmentId: null, environmentName: null });
  });

  it('copies the request deeply and takes back only method (upper-cased), URL, headers and body', () => {
    const draft = { ...newRequest(), headers: [{ key: 'A', value: '1', description: 'd', enabled: false }] };
    const copy = toScriptRequest(draft);
    copy.headers[0].value = 'changed';
    expect(draft.headers[0].value).toBe('1');
    const sent = afterPreRequest(draft, { ...copy, method: 'patch', url: 'http://x', body: { ...copy.body, mode: 'raw', raw: 'hi' } });
    expect([sent.method, sent.url, sent.headers[0].value, sent.body.mode, sent.body.raw, sent.auth, sent.params]).toEqual([
      'PATCH',
      'http://x',
      'changed',
      'raw',
      'hi',
      draft.auth,
      draft.params,
    ]);
  });
});

describe('foldWrites', () => {
  it('folds each scope in order, environment first; an unset removes an earlier set', () => {
    expect(
      foldWrites([
        { scope: 'globals', key: 'g', value: '1' },
        { scope: 'environment', key: 'a', value: '1' },
        { scope: 'environment', key: 'a', value: '2' },
        { scope: 'environment', key: 'b', value: 'x' },
        { scope: 'environment', key: 'b', value: null },
        { scope: 'environment', key: 'c', value: null },
        { scope: 'environment', key: 'c', value: '3' },
      ]),
    ).toEqual([
      { scope: 'environment', set: { a: '2', c: '3' }, unset: ['b', 'c'] },
      { scope: 'globals', set: { g: '1' }, unset: [] },
    ]);
    expect(foldWrites([])).toEqual([]);
  });
});
