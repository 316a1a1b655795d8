import { defaultAuth } from '../../core/model/auth';
import { KeyValueRow, newRequest } from '../../core/model/request';
import { buildVarMap, missingVariables } from '../variables/variables';
import {
  beautified,
  builderSections,
  formFileNames,
  isReadonly,
  patchRequest,
  removedRow,
  withBody,
  withParams,
  withUrl,
} from './builder-model';

const row = (key: string, value = '', enabled = true): KeyValueRow => ({ key, value, description: '', enabled });

describe('isReadonly', () => {
  const cases: [string, boolean, number, boolean][] = [
    ['a viewer on a saved request', false, 7, true],
    ['a viewer on a scratch tab', false, -1, false],
    ['an editor on a saved request', true, 7, false],
    ['an editor on a scratch tab', true, -2, false],
  ];
  it.each(cases)('%s', (_name, canEdit, id, want) => expect(isReadonly(canEdit, id)).toBe(want));
});

describe('builderSections', () => {
  const badges = (request = newRequest(), description = '') => builderSections(request, description).map((s) => [s.label, s.badge, s.dot]);

  it('lists the six sections in order with no count on a fresh request', () => {
    expect(badges()).toEqual([
      ['Params', null, false],
      ['Authorization', 'Inherit', false],
      ['Headers', null, false],
      ['Body', null, false],
      ['Scripts', null, false],
      ['Docs', null, false],
    ]);
  });

  it('counts enabled rows with a key, marks a body, scripts with code and a description', () => {
    const request = newRequest('POST');
    request.params = [row('a', '1'), row('b', '', false), row('', 'orphan')];
    request.headers = [row('X-A'), row('X-B'), row('X-C', '', false)];
    request.body.mode = 'raw';
    request.scripts = { pre: '', test: 'pm.test("ok")' };
    request.auth = defaultAuth('awsv4');
    expect(badges(request, '# Bills')).toEqual([
      ['Params', '1', false],
      ['Authorization', 'AWS', false],
      ['Headers', '2', false],
      ['Body', '•', true],
      ['Scripts', '•', true],
      ['Docs', '•', true],
    ]);
  });

  it('gives no scripts badge for white space only', () => {
    const request = newRequest();
    request.scripts = { pre: '  \n\t', test: '' };
    expect(builderSections(request, '')[4].badge).toBeNull();
  });

  const labels: [string, string][] = [
    ['inherit', 'Inherit'],
    ['none', 'None'],
    ['bearer', 'Bearer'],
    ['basic', 'Basic'],
    ['apikey', 'API Key'],
    ['digest', 'Digest'],
    ['ntlm', 'NTLM'],
    ['oauth1', 'OAuth 1.0'],
    ['oauth2', 'OAuth 2.0'],
    ['awsv4', 'AWS'],
    ['jwt', 'JWT'],
    ['signature', 'Signature'],
  ];
  it.each(labels)('labels auth type %s "%s"', (type, label) => {
    const request = newRequest();
    request.auth = defaultAuth(type);
    expect(builderSections(request, '')[1].badge).toBe(label);
  });
});

describe('formFileNames', () => {
  it('maps the row indexes of this tab only', () => {
    const file = (name: string) => new File(['x'], name);
    const files = new Map([
      ['3:file_0', file('a.png')],
      ['3:file_2', file('c.pdf')],
      ['3:binary', file('body.bin')],
      ['-3:file_1', file('other-tab.txt')],
      ['13:file_1', file('prefix-lookalike.txt')],
    ]);
    expect([...formFileNames(files, 3)]).toEqual([
      [0, 'a.png'],
      [2, 'c.pdf'],
    ]);
    expect([...formFileNames(files, -3)]).toEqual([[1, 'other-tab.txt']]);
  });
});

describe('request edits', () => {
  it('replaces whole top-level fields and keeps the others', () => {
    const request = newRequest();
    const headers = [row('Accept', 'application/json')];
    const next = patchRequest(request, { method: 'PUT', headers });
    expect(next).toEqual({ ...request, method: 'PUT', headers });
    expect(next.body).toBe(request.body);
    expect(request.method).toBe('GET');
  });

  it('keeps the raw text and language through form-data and back', () => {
    let request = withBody(newRequest('POST'), { mode: 'raw', raw: '{"a":1}', language: 'json' });
    request = withBody(request, { mode: 'form-data' });
    request = withBody(request, { formData: [{ ...row('file'), type: 'file' }] });
    request = withBody(request, { mode: 'raw' });
    expect(request.body).toEqual({
      mode: 'raw',
      raw: '{"a":1}',
      language: 'json',
      formData: [{ ...row('file'), type: 'file' }],
      urlencoded: [],
      graphql: { query: '', variables: '' },
    });
  });

  it('rebuilds the params from a typed URL and keeps the disabled ones', () => {
    const request = patchRequest(newRequest(), { params: [row('d', '4', false)] });
    const next = withUrl(request, '{{baseUrl}}/p?x=1&y');
    expect(next.url).toBe('{{baseUrl}}/p?x=1&y');
    expect(next.params).toEqual([row('x', '1'), row('y'), row('d', '4', false)]);
  });

  it('rebuilds the URL query from the params and keeps the hash', () => {
    const request = patchRequest(newRequest(), { url: '{{baseUrl}}/p?a=1&b=2#top' });
    expect(withParams(request, [row('a', '1', false), row('b', '2')]).url).toBe('{{baseUrl}}/p?b=2#top');
    expect(withParams(request, [row('a', '1', false)]).url).toBe('{{baseUrl}}/p#top');
    expect(withParams(request, [row('q', 'a&b#c')]).url).toBe('{{baseUrl}}/p?q=a%26b%23c#top');
  });
});

describe('beautified', () => {
  const raw = (text: string) => withBody(newRequest('POST'), { mode: 'raw', raw: text });
  const cases: [string, string, string | null][] = [
    ['indents by two spaces', '{"a":[1,2],"b":{}}', '{\n  "a": [\n    1,\n    2\n  ],\n  "b": {}\n}'],
    [
      'keeps big integers, 1.50, 1e3 and escapes as written',
      '[12345678901234567890,1.50,1e3,"\\u00e9"]',
      '[\n  12345678901234567890,\n  1.50,\n  1e3,\n  "\\u00e9"\n]',
    ],
    ['keeps duplicate keys', '{"a":1,"a":2}', '{\n  "a": 1,\n  "a": 2\n}'],
    ['refuses text that is not JSON', '{"a":', null],
    ['refuses an empty body', '', null],
  ];
  it.each(cases)('%s', (_name, text, want) => expect(beautified(raw(text))).toBe(want));
});

describe('removedRow', () => {
  const a = row('a');
  const b = row('b');
  const c = row('c');
  const cases: [string, KeyValueRow[], KeyValueRow[], number | null][] = [
    ['the first of three', [a, b, c], [b, c], 0],
    ['the middle one', [a, b, c], [a, c], 1],
    ['the last one', [a, b, c], [a, b], 2],
    ['a typed row is no removal', [a, b], [a, b, row('')], null],
    ['an edit is no removal', [a, b], [a, { ...b, value: 'x' }], null],
    ['an edit and a removal at once', [a, b, c], [{ ...a, key: 'z' }, c], null],
  ];
  it.each(cases)('%s', (_name, previous, next, want) => expect(removedRow(previous, next)).toBe(want));
});

describe('the missing-variable line', () => {
  it('reports names that have no value once, in order, and none before the environments load', () => {
    const request = patchRequest(newRequest(), {
      url: '{{baseUrl}}/users/{{id}}?t={{$timestamp}}',
      headers: [row('Authorization', 'Bearer {{token}}'), row('X-Id', '{{id}}'), row('X-Off', '{{unused}}', false)],
    });
    expect(missingVariables(request, null)).toEqual([]);
    const vars = buildVarMap([{ key: 'token', value: 't', secret: true, source: 'environment' }]);
    expect(missingVariables(request, vars)).toEqual(['baseUrl', 'id']);
  });

  it('never reports the signature placeholders while the auth type is signature', () => {
    const request = newRequest();
    request.auth = defaultAuth('signature');
    request.auth.signature.stringToSign = '{{timestamp}}{{method}}{{secretOfMine}}';
    expect(missingVariables(request, buildVarMap([]))).toEqual(['secretOfMine']);
  });
});
