import { defaultAuth } from '../core/model/auth';
import { newRequest } from '../core/model/request';
import { activeRows, authSummary, countText, docsEntries, pretty, rawBody, statusClass } from './docs-text';
import type { DocsItem } from './docs-types';

describe('docs texts', () => {
  const auth = (type: string, settings: Record<string, unknown> = {}) => ({ ...defaultAuth(type), ...settings });

  const summaries: { name: string; auth: unknown; want: string }[] = [
    { name: 'absent', auth: undefined, want: 'No auth' },
    { name: 'inherit', auth: auth('inherit'), want: 'Inherits the collection auth' },
    { name: 'bearer', auth: auth('bearer', { bearer: { token: '{{token}}' } }), want: 'Bearer token: {{token}}' },
    { name: 'bearer hidden', auth: auth('bearer'), want: 'Bearer token: —' },
    {
      name: 'api key in a header',
      auth: auth('apikey', { apikey: { key: 'X-Key', value: '', in: 'header' } }),
      want: 'API key in header X-Key: —',
    },
    {
      name: 'api key in the query',
      auth: auth('apikey', { apikey: { key: 'k', value: 'v', in: 'query' } }),
      want: 'API key in query param k: v',
    },
    { name: 'basic', auth: auth('basic', { basic: { username: 'ada', password: '' } }), want: 'Basic auth: ada / —' },
    {
      name: 'oauth2 with a token URL',
      auth: auth('oauth2', {
        oauth2: { ...defaultAuth().oauth2, grantType: 'client_credentials', accessTokenUrl: 'https://a.example/token' },
      }),
      want: 'OAuth 2.0 · token URL https://a.example/token (client credentials)',
    },
    { name: 'oauth2 without', auth: auth('oauth2'), want: 'OAuth 2.0' },
    {
      name: 'aws',
      auth: auth('awsv4', { awsv4: { ...defaultAuth().awsv4, region: 'eu-west-1' } }),
      want: 'AWS Signature v4 · service from host · eu-west-1',
    },
    {
      name: 'signature',
      auth: auth('signature', {
        signature: {
          ...defaultAuth().signature,
          algorithm: 'hmac-sha256',
          outputs: [
            { key: 'X-Sig', value: '', enabled: true },
            { key: 'X-Off', value: '', enabled: false },
            { key: 'X-Ts', value: '', enabled: true },
          ],
        },
      }),
      want: 'Custom signature (HMAC) · HMAC-SHA256 → X-Sig, X-Ts',
    },
    { name: 'jwt', auth: auth('jwt', { jwt: { ...defaultAuth().jwt, algorithm: 'RS256' } }), want: 'JWT bearer · RS256' },
    { name: 'ntlm', auth: auth('ntlm'), want: 'NTLM' },
    { name: 'unknown type', auth: { type: 'kerberos' }, want: 'kerberos' },
  ];
  for (const c of summaries) {
    it(`auth summary: ${c.name}`, () => expect(authSummary(c.auth)).toBe(c.want));
  }

  it('lists the contents in reading order with depths and folder paths', () => {
    const item = (id: number, parent: number | null, type: 'folder' | 'request', name: string): DocsItem => ({
      id,
      parent_id: parent,
      type,
      name,
      description: null,
    });
    const items = [
      item(3, 1, 'request', 'List'),
      item(1, null, 'folder', 'Users'),
      item(4, 2, 'request', 'Deep'),
      item(2, 1, 'folder', 'Admin'),
      item(5, null, 'request', 'Ping'),
    ];
    expect(docsEntries(items).map((e) => `${e.depth}|${e.path}|${e.item.name}`)).toEqual([
      '0||Users',
      '1|Users|List',
      '1|Users|Admin',
      '2|Users / Admin|Deep',
      '0||Ping',
    ]);
    // Folders that hold each other (a damaged list) end instead of looping.
    expect(docsEntries([item(7, 8, 'folder', 'A'), item(8, 7, 'folder', 'B')])).toEqual([]);
  });

  it('rows, bodies, status colours and counts', () => {
    const row = (key: string, enabled: boolean) => ({ key, value: 'v', description: '', enabled });
    expect(activeRows([row('a', true), row('', true), row('b', false)]).map((r) => r.key)).toEqual(['a']);
    expect(activeRows(undefined)).toEqual([]);
    expect([pretty(''), pretty('{"a":[1]}'), pretty('{bad')]).toEqual(['', '{\n  "a": [\n    1\n  ]\n}', '{bad']);
    const request = newRequest('POST');
    request.body = { ...request.body, mode: 'raw', language: 'json', raw: '{not json' };
    expect(rawBody(request)).toBe('{not json');
    request.body = { ...request.body, mode: 'graphql', graphql: { query: '{ me }', variables: '' } };
    expect(rawBody(request)).toBe('{ me }');
    expect([null, 0, 200, 302, 404, 500].map(statusClass)).toEqual([
      'bg-s3 text-mu',
      'bg-s3 text-mu',
      'bg-oks text-ok',
      'bg-vrs text-vr',
      'docs-amber',
      'bg-ers text-er',
    ]);
    expect([countText(0, 'request', 'requests'), countText(1, 'request', 'requests'), countText(1, 'view', 'views')]).toEqual([
      '0 requests',
      '1 request',
      '1 view',
    ]);
  });
});
