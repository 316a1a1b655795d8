/**
 * The authorisation record of a request or collection: a chosen `type` and, beside it, the
 * settings of every type, kept together so that switching the type and back loses nothing.
 * The client signs nothing: the backend reads this record when it sends or prepares a request.
 * `defaultAuth` makes a complete record; `normalizeAuth` completes a partial one from storage
 * and never rejects it.
 */

/** The twelve types in the editor's order, with the group and label it lists them under. */
export const AUTH_TYPES = [
  { type: 'inherit', group: 'Basic', label: 'Inherit from collection' },
  { type: 'none', group: 'Basic', label: 'No auth' },
  { type: 'bearer', group: 'Basic', label: 'Bearer token' },
  { type: 'basic', group: 'Basic', label: 'Basic auth' },
  { type: 'apikey', group: 'Basic', label: 'API key' },
  { type: 'digest', group: 'Basic', label: 'Digest auth' },
  { type: 'ntlm', group: 'Basic', label: 'NTLM' },
  { type: 'oauth2', group: 'Tokens', label: 'OAuth 2.0' },
  { type: 'oauth1', group: 'Tokens', label: 'OAuth 1.0' },
  { type: 'jwt', group: 'Tokens', label: 'JWT bearer' },
  { type: 'awsv4', group: 'Signatures', label: 'AWS Signature v4' },
  { type: 'signature', group: 'Signatures', label: 'Signature Builder (HMAC / hash)' },
] as const;
export type AuthType = (typeof AUTH_TYPES)[number]['type'];
export type AuthGroup = (typeof AUTH_TYPES)[number]['group'];

/** The signature builder's algorithms in the editor's order; "hmac-" ones use the key. */
export const SIGNATURE_ALGORITHMS = [
  { value: 'hmac-sha256', label: 'HMAC-SHA256' },
  { value: 'hmac-sha512', label: 'HMAC-SHA512' },
  { value: 'hmac-sha384', label: 'HMAC-SHA384' },
  { value: 'hmac-sha1', label: 'HMAC-SHA1' },
  { value: 'hmac-md5', label: 'HMAC-MD5' },
  { value: 'sha256', label: 'SHA-256 (no key)' },
  { value: 'sha512', label: 'SHA-512 (no key)' },
  { value: 'sha1', label: 'SHA-1 (no key)' },
  { value: 'md5', label: 'MD5 (no key)' },
] as const;

/** The signature builder's output encodings, with their labels. */
export const SIGNATURE_ENCODINGS = [
  { value: 'hex', label: 'hex (lowercase)' },
  { value: 'hex-upper', label: 'HEX (uppercase)' },
  { value: 'base64', label: 'Base64' },
  { value: 'base64url', label: 'Base64 URL-safe' },
] as const;

/** Request-part placeholders the backend fills for the text to sign, each written as `{{name}}`. */
export const SIGNATURE_BUILTINS = [
  'method',
  'url',
  'path',
  'query',
  'host',
  'body',
  'bodySha256',
  'bodySha512',
  'bodyMd5',
  'bodyBase64',
  'contentType',
  'timestamp',
  'timestampMs',
  'isoTimestamp',
  'date',
  'nonce',
  'uuid',
] as const;

/** The placeholder for the computed signature, meant for the outputs. */
export const SIGNATURE_PLACEHOLDER = 'signature';

/** Whether an algorithm name uses the key (the others hash the text alone). */
export function usesKey(algorithm: string): boolean {
  return algorithm.startsWith('hmac-');
}

/** One header or query parameter the signature builder writes. */
export interface SignatureOutput {
  key: string;
  value: string;
  enabled: boolean;
}

export interface RequestAuth {
  /** One of `AUTH_TYPES`; taken as given, so an unknown type is kept for the backend to judge. */
  type: string;
  bearer: { token: string };
  basic: { username: string; password: string };
  apikey: { key: string; value: string; in: string /* 'header', 'query' */ };
  digest: { username: string; password: string };
  ntlm: { username: string; password: string; domain: string };
  oauth1: {
    consumerKey: string;
    consumerSecret: string;
    token: string;
    tokenSecret: string;
    signatureMethod: string; // 'HMAC-SHA1', 'HMAC-SHA256', 'HMAC-SHA512', 'PLAINTEXT'
    addTo: string; // 'header', 'query'
    realm: string;
    /** Empty: made per send. */
    timestamp: string;
    /** Empty: made per send. */
    nonce: string;
  };
  oauth2: {
    accessToken: string;
    headerPrefix: string;
    addTo: string; // 'header', 'query'
    grantType: string; // 'client_credentials', 'password'
    accessTokenUrl: string;
    clientId: string;
    clientSecret: string;
    scope: string;
    username: string;
    password: string;
    clientAuth: string; // 'header', 'body'
  };
  awsv4: {
    accessKey: string;
    secretKey: string;
    region: string;
    /** Empty: taken from the host. */
    service: string;
    sessionToken: string;
  };
  jwt: {
    algorithm: string; // 'HS256', 'HS384', 'HS512', 'RS256', 'RS384', 'RS512'
    /** The HMAC secret, or the PEM private key for RS algorithms. */
    secret: string;
    secretBase64: boolean;
    /** JSON text with variables. */
    payload: string;
    /** Extra header fields, JSON text. */
    header: string;
    prefix: string;
    addTo: string; // 'header', 'query'
    queryParam: string;
  };
  signature: {
    algorithm: string;
    secret: string;
    secretBase64: boolean;
    stringToSign: string;
    encoding: string;
    addTo: string; // 'header', 'query'
    outputs: SignatureOutput[];
  };
}

/** The names of the ten settings objects, in record order. */
export type AuthSettingsName = Exclude<keyof RequestAuth, 'type'>;

/** A new, empty signature output. */
export function newSignatureOutput(): SignatureOutput {
  return { key: '', value: '', enabled: true };
}

/** A complete record of the given type (taken as given, not checked) with every setting at its default. */
export function defaultAuth(type = 'inherit'): RequestAuth {
  return {
    type,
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
  };
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/**
 * Completes a record that may be partial or absent: the defaults of its type, then every
 * field of the record over them. An object field is merged over the default settings object
 * of that name field by field; any other value, a list included, replaces the default whole.
 * Fields the defaults do not know are kept. A record that is not an object, or a type that is
 * not text, counts as absent.
 */
export function normalizeAuth(record?: unknown): RequestAuth {
  if (!isPlainObject(record)) return defaultAuth();
  const type = typeof record['type'] === 'string' ? record['type'] : 'inherit';
  const out = defaultAuth(type) as unknown as Record<string, unknown>;
  for (const [name, value] of Object.entries(record)) {
    if (name === 'type') continue;
    const base = out[name];
    out[name] = isPlainObject(value) && isPlainObject(base) ? { ...base, ...value } : value;
  }
  return out as unknown as RequestAuth;
}
