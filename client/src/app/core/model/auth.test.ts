// The default record both programs keep, which the backend's readers and signers are pinned to as well.
import sharedDefaults from '../../../../../common/fixtures/auth-defaults.json';
import { AUTH_TYPES, SIGNATURE_ALGORITHMS, SIGNATURE_BUILTINS, SIGNATURE_ENCODINGS, defaultAuth, normalizeAuth, usesKey } from './auth';

const SETTINGS = ['bearer', 'basic', 'apikey', 'digest', 'ntlm', 'oauth1', 'oauth2', 'awsv4', 'jwt', 'signature'];

describe('defaultAuth', () => {
  it("is the shared default record, field for field and in the same order, so the backend's cannot drift from it", () => {
    expect(JSON.stringify(defaultAuth(), null, 2)).toBe(JSON.stringify(sharedDefaults, null, 2));
  });

  it('holds the type and the ten settings objects in record order, each at its default', () => {
    const auth = defaultAuth();
    expect(Object.keys(auth)).toEqual(['type', ...SETTINGS]);
    expect(auth).toEqual({
      type: 'inherit',
      bearer: { token: '' },
      basic: { username: '', password: '' },
      apikey: { key: '', value: '', in: 'header' },
      digest: { username: '', password: '' },
      ntlm: { username: '', password: '', domain: '' },
      oauth1: {
        consumerKey: '',
        consumerSecret: '',
        token: '',
        tokenSecret: '',
        signatureMethod: 'HMAC-SHA1',
        addTo: 'header',
        realm: '',
        timestamp: '',
        nonce: '',
      },
      oauth2: {
        accessToken: '',
        headerPrefix: 'Bearer',
        addTo: 'header',
        grantType: 'client_credentials',
        accessTokenUrl: '',
        clientId: '',
        clientSecret: '',
        scope: '',
        username: '',
        password: '',
        clientAuth: 'header',
      },
      awsv4: { accessKey: '', secretKey: '', region: 'us-east-1', service: '', sessionToken: '' },
      jwt: {
        algorithm: 'HS256',
        secret: '',
        secretBase64: false,
        payload: '{\n  "iat": {{$timestamp}}\n}',
        header: '{}',
        prefix: 'Bearer',
        addTo: 'header',
        queryParam: 'token',
      },
      signature: {
        algorithm: 'hmac-sha256',
        secret: '',
        secretBase64: false,
        stringToSign: '{{method}}\n{{path}}\n{{timestamp}}\n{{body}}',
        encoding: 'hex',
        addTo: 'header',
        outputs: [
          { key: 'X-Signature', value: '{{signature}}', enabled: true },
          { key: 'X-Timestamp', value: '{{timestamp}}', enabled: true },
        ],
      },
    });
  });

  it('takes the type as given and makes new objects on every call', () => {
    expect(defaultAuth('bearer').type).toBe('bearer');
    expect(defaultAuth('made-up').type).toBe('made-up');
    const a = defaultAuth();
    const b = defaultAuth();
    a.signature.outputs.push({ key: 'x', value: '', enabled: true });
    a.bearer.token = 't';
    expect(b.signature.outputs).toHaveLength(2);
    expect(b.bearer.token).toBe('');
  });
});

describe('normalizeAuth', () => {
  const cases: { name: string; input: unknown; check: (auth: ReturnType<typeof normalizeAuth>) => void }[] = [
    { name: 'nothing', input: undefined, check: (a) => expect(a).toEqual(defaultAuth()) },
    { name: 'null', input: null, check: (a) => expect(a).toEqual(defaultAuth()) },
    { name: 'a list', input: [1], check: (a) => expect(a).toEqual(defaultAuth()) },
    { name: 'no type', input: { bearer: { token: 't' } }, check: (a) => expect(a.type).toBe('inherit') },
    { name: 'a type that is not text', input: { type: 7 }, check: (a) => expect(a).toEqual(defaultAuth()) },
    {
      name: 'bearer with a token only',
      input: { type: 'bearer', bearer: { token: 'abc' } },
      check: (a) => expect(a).toEqual({ ...defaultAuth('bearer'), bearer: { token: 'abc' } }),
    },
    {
      name: 'oauth2 with an access token only',
      input: { type: 'oauth2', oauth2: { accessToken: 'tok' } },
      check: (a) => expect(a.oauth2).toEqual({ ...defaultAuth().oauth2, accessToken: 'tok' }),
    },
    {
      name: 'stored outputs are kept whole, an empty list too',
      input: { type: 'signature', signature: { outputs: [] } },
      check: (a) => {
        expect(a.signature.outputs).toEqual([]);
        expect(a.signature.algorithm).toBe('hmac-sha256');
      },
    },
    {
      name: 'an absent signature gets the two default outputs',
      input: { type: 'signature' },
      check: (a) => expect(a.signature.outputs.map((o) => o.key)).toEqual(['X-Signature', 'X-Timestamp']),
    },
    {
      name: 'unknown fields are kept, at the top and inside a settings object',
      input: { type: 'basic', extra: { deep: 1 }, basic: { username: 'u', realmHint: 'r' } },
      check: (a) => {
        expect((a as unknown as Record<string, unknown>)['extra']).toEqual({ deep: 1 });
        expect(a.basic).toEqual({ username: 'u', password: '', realmHint: 'r' });
        expect(Object.keys(a)).toEqual(['type', ...SETTINGS, 'extra']);
      },
    },
    {
      name: 'a non-object value replaces a settings object whole',
      input: { type: 'bearer', bearer: 'broken' },
      check: (a) => expect(a.bearer).toBe('broken'),
    },
    {
      name: 'switching the type keeps every other setting',
      input: { type: 'bearer', basic: { username: 'ann', password: 'pw' } },
      check: (a) => {
        const back = normalizeAuth({ ...a, type: 'basic' });
        expect(back.type).toBe('basic');
        expect(back.basic).toEqual({ username: 'ann', password: 'pw' });
      },
    },
  ];
  for (const c of cases) {
    it(`completes ${c.name}`, () => c.check(normalizeAuth(c.input)));
  }

  it('does not change its argument', () => {
    const stored = { type: 'oauth2', oauth2: { accessToken: 'tok' } };
    normalizeAuth(stored);
    expect(stored).toEqual({ type: 'oauth2', oauth2: { accessToken: 'tok' } });
  });
});

describe('auth tables', () => {
  it('lists the twelve types in the editor order with their groups', () => {
    expect(AUTH_TYPES.map((t) => `${t.group}/${t.type}/${t.label}`)).toEqual([
      'Basic/inherit/Inherit from collection',
      'Basic/none/No auth',
      'Basic/bearer/Bearer token',
      'Basic/basic/Basic auth',
      'Basic/apikey/API key',
      'Basic/digest/Digest auth',
      'Basic/ntlm/NTLM',
      'Tokens/oauth2/OAuth 2.0',
      'Tokens/oauth1/OAuth 1.0',
      'Tokens/jwt/JWT bearer',
      'Signatures/awsv4/AWS Signature v4',
      'Signatures/signature/Signature Builder (HMAC / hash)',
    ]);
  });

  it('names the signature algorithms, encodings and placeholders', () => {
    expect(SIGNATURE_ALGORITHMS.filter((a) => usesKey(a.value)).map((a) => a.label)).toEqual([
      'HMAC-SHA256',
      'HMAC-SHA512',
      'HMAC-SHA384',
      'HMAC-SHA1',
      'HMAC-MD5',
    ]);
    expect(SIGNATURE_ALGORITHMS.filter((a) => !usesKey(a.value)).map((a) => a.value)).toEqual(['sha256', 'sha512', 'sha1', 'md5']);
    expect(SIGNATURE_ENCODINGS.map((e) => e.value)).toEqual(['hex', 'hex-upper', 'base64', 'base64url']);
    expect(SIGNATURE_BUILTINS).toHaveLength(17);
    expect(SIGNATURE_BUILTINS[0]).toBe('method');
    expect(SIGNATURE_BUILTINS.at(-1)).toBe('uuid');
  });
});
