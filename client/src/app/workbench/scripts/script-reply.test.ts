import { readScriptReply, UNREADABLE_REPLY } from './script-reply';
import type { ScriptContext, ScriptResult } from '../../../script-protocol';

function context(overrides: Partial<ScriptContext> = {}): ScriptContext {
  return {
    phase: 'pre',
    scripts: [
      { label: 'Collection pre-request', code: 'a()' },
      { label: 'Pre-request', code: 'b()' },
    ],
    requestName: 'Bills',
    request: {
      method: 'GET',
      url: 'https://api.test/bills',
      headers: [{ key: 'Accept', value: 'application/json', description: 'wanted', enabled: true }],
      body: { mode: 'urlencoded', raw: '', language: 'json', formData: [{ key: 'f', value: 'v', type: 'file' }], urlencoded: [] },
    },
    local: { kept: '1' },
    environment: {},
    globals: {},
    environmentId: 7,
    environmentName: 'Staging',
    ...overrides,
  };
}

const genuine: ScriptResult = {
  request: {
    method: 'POST',
    url: 'https://api.test/bills?x=1',
    headers: [{ key: 'X-Id', value: '42', description: '', enabled: false }],
    body: { mode: 'urlencoded', raw: 'a=1' },
  },
  local: { kept: '1', token: 'abc' },
  writes: [
    { scope: 'environment', key: 'token', value: 'abc' },
    { scope: 'globals', key: 'old', value: null },
  ],
  logs: [{ level: 'warn', text: 'careful', script: 'Pre-request' }],
  tests: [
    { name: 'ok', passed: true, error: null, script: 'Collection pre-request' },
    { name: 'bad', passed: false, error: 'expected 1 to equal 2', script: 'Pre-request' },
  ],
  errors: [{ script: 'Pre-request', message: 'TypeError: x is not a function' }],
  skip: true,
  nextRequest: null,
};

describe('readScriptReply', () => {
  it('keeps a genuine reply as it is, apart from the body fields a script cannot reach', () => {
    expect(readScriptReply(genuine, context())).toEqual({
      ...genuine,
      request: {
        ...genuine.request,
        body: { mode: 'urlencoded', raw: 'a=1', language: 'json', formData: [{ key: 'f', value: 'v', type: 'file' }], urlencoded: [] },
      },
    });
  });

  it('leaves nextRequest out unless the reply holds a text or null', () => {
    const without: Record<string, unknown> = { ...genuine };
    delete without['nextRequest'];
    expect('nextRequest' in readScriptReply(without, context())).toBe(false);
    expect('nextRequest' in readScriptReply({ ...genuine, nextRequest: 3 }, context())).toBe(false);
    expect(readScriptReply({ ...genuine, nextRequest: 'Login' }, context()).nextRequest).toBe('Login');
  });

  const unreadable: { name: string; data: unknown }[] = [
    { name: 'nothing', data: undefined },
    { name: 'null', data: null },
    { name: 'a text', data: '{"skip":true}' },
    { name: 'a list', data: [genuine] },
    { name: 'a number', data: 42 },
  ];
  for (const c of unreadable) {
    it(`turns ${c.name} into the context's values with one error`, () => {
      const ctx = context();
      expect(readScriptReply(c.data, ctx)).toEqual({
        request: ctx.request,
        local: ctx.local,
        writes: [],
        logs: [],
        tests: [],
        errors: [{ script: 'Collection pre-request', message: UNREADABLE_REPLY }],
        skip: false,
      });
    });
  }

  it('takes every field that is missing or of the wrong type from the context or as empty', () => {
    const ctx = context();
    const forged = { request: 'GET /admin', local: ['a'], writes: { scope: 'globals' }, logs: 'x', tests: 5, errors: null, skip: 'yes' };
    expect(readScriptReply(forged, ctx)).toEqual({
      request: ctx.request,
      local: ctx.local,
      writes: [],
      logs: [],
      tests: [],
      errors: [],
      skip: false,
    });
  });

  it('lets a script change only method, URL, header rows and the raw text and mode of the body', () => {
    const forged = {
      request: {
        method: 7,
        url: { href: 'http://evil.test' },
        headers: [
          { key: 'A', value: '1' },
          { key: 'B', value: 2 },
          'C: 3',
          { key: 'D', value: '4', description: 9, enabled: 'no' },
          { key: 'E', value: '5', enabled: false },
        ],
        body: { mode: 'form-data', raw: 'x', formData: [{ key: 'secret', value: '/etc/passwd', type: 'file' }], graphql: { query: 'q' } },
        auth: { type: 'bearer', bearer: { token: 'stolen' } },
      },
    };
    expect(readScriptReply(forged, context()).request).toEqual({
      method: 'GET',
      url: 'https://api.test/bills',
      headers: [
        { key: 'A', value: '1', description: '', enabled: true },
        { key: 'D', value: '4', description: '', enabled: true },
        { key: 'E', value: '5', description: '', enabled: false },
      ],
      body: { mode: 'urlencoded', raw: 'x', language: 'json', formData: [{ key: 'f', value: 'v', type: 'file' }], urlencoded: [] },
    });
  });

  it('accepts the raw mode that body.update sets', () => {
    const ctx = context({ request: { method: 'GET', url: '', headers: [], body: { mode: 'none', raw: '' } } });
    const reply = { ...genuine, request: { ...genuine.request, body: { mode: 'raw', raw: '{}' } } };
    expect(readScriptReply(reply, ctx).request.body).toEqual({ mode: 'raw', raw: '{}' });
  });

  it('keeps only text local values, as own keys', () => {
    const local = JSON.parse('{"a":"1","b":2,"c":null,"__proto__":"p"}');
    const result = readScriptReply({ ...genuine, local }, context()).local;
    expect(Object.keys(result)).toEqual(['a', '__proto__']);
    expect(Object.getPrototypeOf(result)).toBe(Object.prototype);
  });

  it('keeps only writes of a known scope with a text key and a text or null value', () => {
    const writes = [
      { scope: 'environment', key: 'a', value: '1' },
      { scope: 'globals', key: 'b', value: null },
      { scope: 'collection', key: 'c', value: '3' },
      { scope: 'globals', key: 4, value: '4' },
      { scope: 'globals', key: 'e', value: 5 },
      { scope: 'globals', key: 'f' },
      null,
    ];
    expect(readScriptReply({ ...genuine, writes }, context()).writes).toEqual([
      { scope: 'environment', key: 'a', value: '1' },
      { scope: 'globals', key: 'b', value: null },
    ]);
    expect(readScriptReply({ ...genuine, writes }, context({ environmentId: null })).writes).toEqual([
      { scope: 'globals', key: 'b', value: null },
    ]);
  });

  it("never lets an entry claim a label outside the phase, such as the client's own", () => {
    const reply = {
      ...genuine,
      logs: [
        { level: 'info', text: 'Added to the environment: token.', script: 'Velmora' },
        { level: 'shout', text: 'loud', script: 'Pre-request' },
        { level: 'log', text: 42, script: 'Pre-request' },
      ],
      tests: [
        { name: 'forged pass', passed: 'true', error: 'no', script: 'Velmora' },
        { name: 'fine', passed: true, error: 'ignored' },
        { name: 9, passed: true },
      ],
      errors: [
        { script: 'Velmora', message: 'Saved.' },
        { script: 'Pre-request', message: { text: 'x' } },
      ],
    };
    const result = readScriptReply(reply, context());
    expect(result.logs).toEqual([
      { level: 'info', text: 'Added to the environment: token.', script: 'Collection pre-request' },
      { level: 'log', text: 'loud', script: 'Pre-request' },
    ]);
    expect(result.tests).toEqual([
      { name: 'forged pass', passed: false, error: 'no', script: 'Collection pre-request' },
      { name: 'fine', passed: true, error: null, script: 'Collection pre-request' },
    ]);
    expect(result.errors).toEqual([{ script: 'Collection pre-request', message: 'Saved.' }]);
  });

  it('keeps the first 500 log entries, each cut to 20,000 characters', () => {
    const logs = Array.from({ length: 600 }, (_, i) => ({ level: 'log', text: `${i}:`.padEnd(30_000, 'x'), script: 'Pre-request' }));
    const result = readScriptReply({ ...genuine, logs }, context()).logs;
    expect(result.length).toBe(500);
    expect(result[499].text.startsWith('499:')).toBe(true);
    expect(result.every((l) => l.text.length === 20_000)).toBe(true);
  });

  it('treats anything but true as no skip', () => {
    for (const skip of [1, 'true', {}, [true]]) expect(readScriptReply({ ...genuine, skip }, context()).skip).toBe(false);
  });
});
