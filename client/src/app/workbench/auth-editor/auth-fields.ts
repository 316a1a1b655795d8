/**
 * The authorisation editor's forms as data: for each type, its fields in order, in grids, alone
 * or between notes. The editor draws every field from one template; only the OAuth 2.0 token
 * fetch, the OAuth 1.0 advanced fields and the signature builder's text and outputs have markup
 * of their own.
 */
import { type RequestAuth, SIGNATURE_ALGORITHMS, SIGNATURE_ENCODINGS, usesKey } from '../../core/model/auth';

/** One setting's field, editing the setting `key` of the record's type. */
export interface AuthField {
  key: string;
  label: string;
  /** A one-line text unless said: a password field, a choice, a box of several lines or a tick box. */
  kind?: 'secret' | 'select' | 'box' | 'check';
  /** Monospaced, for tokens, keys and code. */
  mono?: boolean;
  placeholder?: string;
  /** Takes a whole row of its grid. */
  wide?: boolean;
  /** A choice's options as value and label. */
  options?: readonly (readonly [string, string])[];
  /** A box's height in lines. */
  rows?: number;
  /** Shown only for the records this accepts. */
  when?: (auth: RequestAuth) => boolean;
}

/** A run of a form: fields in a grid, one field alone, or a muted note. */
export interface AuthPart {
  grid?: readonly AuthField[];
  field?: AuthField;
  note?: string;
}

const header = (query: string): AuthField['options'] => [
  ['header', 'Authorization header'],
  ['query', query],
];
const named = (names: readonly string[]): AuthField['options'] => names.map((n) => [n, n]);
const secret = (key: string, label: string): AuthField => ({ key, label, kind: 'secret' });
const USER_AND_PASSWORD: readonly AuthField[] = [{ key: 'username', label: 'Username' }, secret('password', 'Password')];
const passwordGrant = (a: RequestAuth) => a.oauth2.grantType === 'password';
const hmacJwt = (a: RequestAuth) => a.jwt.algorithm.startsWith('HS');
const signatureKey = (a: RequestAuth) => usesKey(a.signature.algorithm);

/** The forms of the types drawn wholly from data; a type not listed has no fields. */
export const AUTH_FORMS: Readonly<Partial<Record<string, readonly AuthPart[]>>> = {
  inherit: [{ note: 'Uses the auth set on the collection (collection ⋯ menu → Settings).' }],
  none: [{ note: 'No Authorization header is sent.' }],
  bearer: [{ field: { key: 'token', label: 'Token', mono: true, placeholder: 'e.g. {{token}}' } }],
  basic: [{ grid: USER_AND_PASSWORD }],
  apikey: [
    {
      grid: [
        { key: 'key', label: 'Key', placeholder: 'X-API-Key' },
        { key: 'value', label: 'Value', mono: true },
        {
          key: 'in',
          label: 'Add to',
          kind: 'select',
          options: [
            ['header', 'Header'],
            ['query', 'Query params'],
          ],
        },
      ],
    },
  ],
  digest: [{ grid: USER_AND_PASSWORD }, { note: 'The server answers the 401 challenge (realm, nonce, qop) for you and resends.' }],
  ntlm: [{ grid: [{ key: 'domain', label: 'Domain', placeholder: 'optional' }, ...USER_AND_PASSWORD] }],
  jwt: [
    {
      grid: [
        { key: 'algorithm', label: 'Algorithm', kind: 'select', options: named(['HS256', 'HS384', 'HS512', 'RS256', 'RS384', 'RS512']) },
        { key: 'addTo', label: 'Add to', kind: 'select', options: header('Query param') },
        { key: 'queryParam', label: 'Query param name', when: (a) => a.jwt.addTo === 'query' },
        { key: 'prefix', label: 'Header prefix', when: (a) => a.jwt.addTo !== 'query' },
      ],
    },
    { field: { ...secret('secret', 'Secret'), mono: true, placeholder: 'e.g. {{jwtSecret}}', when: hmacJwt } },
    { field: { key: 'secretBase64', label: 'Secret is base64 encoded', kind: 'check', when: hmacJwt } },
    {
      field: {
        key: 'secret',
        label: 'Private key (PEM)',
        kind: 'box',
        rows: 4,
        placeholder: '-----BEGIN PRIVATE KEY-----',
        when: (a) => !hmacJwt(a),
      },
    },
    { field: { key: 'payload', label: 'Payload (JSON)', kind: 'box', rows: 4 } },
    { field: { key: 'header', label: 'Extra header fields (JSON)', kind: 'box', rows: 2 } },
    { note: 'alg and typ are set for you. Use variables such as {{$timestamp}} for iat; a new token is signed on every send.' },
  ],
  awsv4: [
    {
      grid: [
        { key: 'accessKey', label: 'Access key' },
        secret('secretKey', 'Secret key'),
        { key: 'region', label: 'Region', placeholder: 'ap-south-1' },
        { key: 'service', label: 'Service name', placeholder: 'execute-api, s3 … (blank = from host)' },
        { key: 'sessionToken', label: 'Session token', mono: true, wide: true, placeholder: 'optional, for temporary credentials' },
      ],
    },
  ],
};

/** OAuth 2.0's current token, above the token fetch. */
export const OAUTH2_TOKEN: readonly AuthPart[] = [
  {
    field: {
      key: 'accessToken',
      label: 'Access token',
      mono: true,
      placeholder: 'Paste a token, use {{accessToken}}, or get a new one below',
    },
  },
  {
    grid: [
      { key: 'headerPrefix', label: 'Header prefix' },
      { key: 'addTo', label: 'Add to', kind: 'select', options: header('Query param access_token') },
    ],
  },
];

/** What OAuth 2.0 asks the token server with. */
export const OAUTH2_FETCH: readonly AuthPart[] = [
  {
    grid: [
      {
        key: 'grantType',
        label: 'Grant type',
        kind: 'select',
        options: [
          ['client_credentials', 'Client credentials'],
          ['password', 'Password'],
        ],
      },
      {
        key: 'accessTokenUrl',
        label: 'Access token URL',
        mono: true,
        wide: true,
        placeholder: 'https://auth.example.com/oauth/token',
      },
      { key: 'clientId', label: 'Client ID' },
      secret('clientSecret', 'Client secret'),
      { key: 'username', label: 'Username', when: passwordGrant },
      { ...secret('password', 'Password'), when: passwordGrant },
      { key: 'scope', label: 'Scope', placeholder: 'read write' },
      {
        key: 'clientAuth',
        label: 'Client authentication',
        kind: 'select',
        options: [
          ['header', 'Basic auth header'],
          ['body', 'In the body'],
        ],
      },
    ],
  },
];

/** OAuth 1.0's fields, before its advanced ones. */
export const OAUTH1_MAIN: readonly AuthPart[] = [
  {
    grid: [
      {
        key: 'signatureMethod',
        label: 'Signature method',
        kind: 'select',
        options: named(['HMAC-SHA1', 'HMAC-SHA256', 'HMAC-SHA512', 'PLAINTEXT']),
      },
      { key: 'addTo', label: 'Add to', kind: 'select', options: header('Query params') },
      { key: 'consumerKey', label: 'Consumer key' },
      secret('consumerSecret', 'Consumer secret'),
      { key: 'token', label: 'Access token' },
      secret('tokenSecret', 'Token secret'),
    ],
  },
];

/** OAuth 1.0's advanced fields, folded away. */
export const OAUTH1_ADVANCED: readonly AuthPart[] = [
  {
    grid: [
      { key: 'realm', label: 'Realm' },
      { key: 'timestamp', label: 'Timestamp', placeholder: 'auto' },
      { key: 'nonce', label: 'Nonce', placeholder: 'auto' },
    ],
  },
];

/** The signature builder's algorithm, encoding, place and key. */
export const SIGNATURE_SETTINGS: readonly AuthPart[] = [
  {
    grid: [
      { key: 'algorithm', label: 'Algorithm', kind: 'select', options: SIGNATURE_ALGORITHMS.map((m) => [m.value, m.label]) },
      { key: 'encoding', label: 'Output encoding', kind: 'select', options: SIGNATURE_ENCODINGS.map((m) => [m.value, m.label]) },
      {
        key: 'addTo',
        label: 'Send in',
        kind: 'select',
        options: [
          ['header', 'Headers'],
          ['query', 'Query params'],
        ],
      },
    ],
  },
  { field: { ...secret('secret', 'Secret key'), mono: true, placeholder: 'e.g. {{apiSecret}}', when: signatureKey } },
  { field: { key: 'secretBase64', label: 'Key is base64', kind: 'check', when: signatureKey } },
];
