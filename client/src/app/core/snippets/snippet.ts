/**
 * Code snippets of a request: `prepareSnippet` reduces a `ClientRequest` to the method, URL,
 * headers and body that a snippet writes, and `generateSnippet` writes it for one target.
 * Pure. Variables are not resolved (`{{name}}` stays as typed), signed authorisation types
 * become a placeholder header, and secrets other than tokens the user typed are not shown
 * (a Basic password is written as the word "password"). The request's `auth` must be complete
 * (see `normalizeAuth`).
 *
 * A copied command must never do more than send the request: the cURL text writes an unusual
 * method quoted, a body starting with "@" through --data-raw and every text part through
 * --form-string, since cURL would otherwise read a local file into the request or cut the
 * value at a ";".
 *
 * A snippet sends the bytes the app sends: the URL is written percent-encoded as the app's URL
 * parser encodes it (and an API key in the query as the backend adds it), HEAD asks for no
 * body, an empty header value is written in cURL's "Name;" form (cURL drops "Name: "), and a
 * form with text rows only still goes as multipart from Python.
 */
import { HTTP_METHODS, type ClientRequest } from '../model/request';
import { findReferences } from '../model/references';

/** The snippet targets in the order the code views offer them. */
export const SNIPPET_TARGETS = [
  { key: 'curl', label: 'cURL' },
  { key: 'javascript', label: 'JavaScript' },
  { key: 'python', label: 'Python' },
  { key: 'php', label: 'PHP' },
] as const;
export type SnippetTarget = (typeof SNIPPET_TARGETS)[number]['key'];

/** The content type a raw body is sent with, by its language; other languages are text. */
export const RAW_CONTENT_TYPES: Readonly<Record<string, string>> = {
  json: 'application/json',
  xml: 'application/xml',
  html: 'text/html',
  javascript: 'application/javascript',
  text: 'text/plain',
};

export interface SnippetHeader {
  name: string;
  value: string;
}

export interface SnippetFormRow {
  key: string;
  value: string;
  file: boolean;
}

/** What a snippet writes; `body` is null whenever `form` is set. */
export interface PreparedSnippet {
  method: string;
  url: string;
  headers: SnippetHeader[];
  body: string | null;
  form: SnippetFormRow[] | null;
}

const SIGNED_TYPES = new Set(['jwt', 'oauth1', 'awsv4', 'signature', 'digest', 'ntlm']);

export function isSnippetTarget(key: unknown): key is SnippetTarget {
  return SNIPPET_TARGETS.some((t) => t.key === key);
}

export function prepareSnippet(request: ClientRequest): PreparedSnippet {
  let url = request.url;
  const headers: SnippetHeader[] = request.headers.filter((h) => h.enabled && h.key !== '').map((h) => ({ name: h.key, value: h.value }));
  const auth = request.auth;
  const authorization = (value: string) => headers.push({ name: 'Authorization', value });
  if (auth.type === 'bearer' && auth.bearer.token !== '') {
    authorization(`Bearer ${auth.bearer.token}`);
  } else if (auth.type === 'basic') {
    authorization(`Basic <base64 of ${auth.basic.username}:password>`);
  } else if (auth.type === 'apikey' && auth.apikey.key.trim() !== '') {
    if (auth.apikey.in === 'query') url = withQueryPair(url, auth.apikey.key.trim(), auth.apikey.value);
    else headers.push({ name: auth.apikey.key, value: auth.apikey.value });
  } else if (auth.type === 'oauth2' && auth.oauth2.accessToken !== '') {
    authorization(`${auth.oauth2.headerPrefix || 'Bearer'} ${auth.oauth2.accessToken}`.trim());
  } else if (SIGNED_TYPES.has(auth.type)) {
    authorization(`<${auth.type} signature, computed per request>`);
  }

  const contentType = (value: string) => {
    if (!headers.some((h) => h.name.toLowerCase() === 'content-type')) headers.push({ name: 'Content-Type', value });
  };
  const body = request.body;
  let text: string | null = null;
  let form: SnippetFormRow[] | null = null;
  switch (body.mode) {
    case 'raw':
      if (body.raw !== '') {
        text = body.raw;
        contentType(RAW_CONTENT_TYPES[body.language] ?? 'text/plain');
      }
      break;
    case 'urlencoded':
      text = body.urlencoded
        .filter((r) => r.enabled && r.key !== '')
        .map((r) => `${encodeComponent(r.key)}=${encodeComponent(r.value)}`)
        .join('&');
      contentType('application/x-www-form-urlencoded');
      break;
    case 'graphql':
      text = JSON.stringify({ query: body.graphql.query, variables: graphqlVariables(body.graphql.variables) }, null, 2);
      contentType('application/json');
      break;
    case 'form-data':
      form = body.formData.filter((r) => r.enabled && r.key !== '').map((r) => ({ key: r.key, value: r.value, file: r.type === 'file' }));
      break;
    case 'binary':
      text = '<file contents>';
      break;
  }
  return { method: request.method, url: encodeUrl(url), headers, body: text, form };
}

export function generateSnippet(target: SnippetTarget, request: ClientRequest): string {
  const prepared = prepareSnippet(request);
  switch (target) {
    case 'curl':
      return curlSnippet(prepared);
    case 'javascript':
      return javascriptSnippet(prepared);
    case 'python':
      return pythonSnippet(prepared);
    case 'php':
      return phpSnippet(prepared);
  }
}

function graphqlVariables(text: string): unknown {
  if (text.trim() === '') return {};
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

// encodeURIComponent throws on a lone surrogate; such a half character becomes U+FFFD first.
function encodeComponent(text: string): string {
  return encodeURIComponent(wholeCharacters(text));
}

function wholeCharacters(text: string): string {
  return text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD');
}

/** `text` with `encode` applied to every stretch outside a variable reference, which stays as typed. */
function outsideReferences(text: string, encode: (plain: string) => string): string {
  let out = '';
  let at = 0;
  for (const ref of findReferences(text)) {
    out += encode(text.slice(at, ref.start)) + text.slice(ref.start, ref.end);
    at = ref.end;
  }
  return out + encode(text.slice(at));
}

// The characters the URL parser percent-encodes beyond controls, spaces and non-ASCII, by part.
const PATH_ENCODED = '"<>`{}';
const QUERY_ENCODED = '"<>\'';
const FRAGMENT_ENCODED = '"<>`';

/**
 * The URL as the app sends it: trimmed, without tabs and line breaks (the URL parser drops
 * them), and after the scheme and host, every character of the path, query and fragment that
 * the URL Standard's percent-encode sets name written as its UTF-8 bytes in %XX form; what is
 * already encoded, and variable references, stay as they are.
 */
function encodeUrl(typed: string): string {
  const url = outsideReferences(typed.trim(), (plain) => plain.replace(/[\t\n\r]/g, ''));
  const host = /^(?:[a-z][a-z0-9+.-]*:\/\/)?[^/?#]*/i.exec(url)?.[0] ?? '';
  let part = PATH_ENCODED;
  const rest = outsideReferences(url.slice(host.length), (plain) => {
    let out = '';
    for (const c of wholeCharacters(plain)) {
      if (c === '?' && part === PATH_ENCODED) part = QUERY_ENCODED;
      else if (c === '#' && part !== FRAGMENT_ENCODED) part = FRAGMENT_ENCODED;
      const code = c.codePointAt(0) ?? 0;
      out += code <= 0x20 || code >= 0x7f || part.includes(c) ? encodeURIComponent(c).replace(/^[^%]/, hexByte) : c;
    }
    return out;
  });
  return host + rest;
}

// encodeURIComponent leaves some characters of the sets above as they are.
const hexByte = (c: string) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`;

// The unreserved characters of URIs: what the backend leaves unencoded in a query pair.
const percentEncode = (text: string) => encodeComponent(text).replace(/[!'()*]/g, hexByte);

/** `key=value` added to the query as the backend adds an API key: encoded, before any fragment. */
function withQueryPair(url: string, key: string, value: string): string {
  const hash = url.indexOf('#');
  const base = hash === -1 ? url : url.slice(0, hash);
  const joiner = !base.includes('?') ? '?' : base.endsWith('?') || base.endsWith('&') ? '' : '&';
  const pair = `${outsideReferences(key, percentEncode)}=${outsideReferences(value, percentEncode)}`;
  return base + joiner + pair + (hash === -1 ? '' : url.slice(hash));
}

const shell = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;
const json = (text: string) => JSON.stringify(text);
const php = (text: string) => `'${text.replaceAll('\\', '\\\\').replaceAll("'", "\\'")}'`;
const filePath = (value: string) => (value === '' ? 'file' : value);
const headerLine = (h: SnippetHeader) => `${h.name}: ${h.value}`;
// libcurl drops a header written "Name:" with nothing after it; "Name;" sends it empty.
const curlHeaderLine = (h: SnippetHeader) => (h.value === '' ? `${h.name};` : headerLine(h));
// fetch refuses a body for these methods.
const BODILESS_FETCH = new Set(['GET', 'HEAD']);

function curlSnippet(p: PreparedSnippet): string {
  const known = (HTTP_METHODS as readonly string[]).includes(p.method);
  // "--request HEAD" would wait for a body that never comes; --head asks for none.
  const method = p.method === 'HEAD' ? '--head' : `--request ${known ? p.method : shell(p.method)}`;
  const lines = [`curl --location ${method} ${shell(p.url)}`];
  for (const h of p.headers) lines.push(`--header ${shell(curlHeaderLine(h))}`);
  if (p.form) {
    for (const row of p.form) {
      if (row.file) lines.push(`--form ${shell(`${row.key}=@${filePath(row.value)}`)}`);
      else lines.push(`--form-string ${shell(`${row.key}=${row.value}`)}`);
    }
  } else if (p.body !== null) {
    lines.push(`${p.body.startsWith('@') ? '--data-raw' : '--data'} ${shell(p.body)}`);
  }
  return lines.join(' \\\n  ');
}

function javascriptSnippet(p: PreparedSnippet): string {
  const lines: string[] = [];
  const dropsBody = BODILESS_FETCH.has(p.method) && (p.form !== null || p.body !== null);
  if (dropsBody) p = { ...p, form: null, body: null };
  if (p.form) {
    lines.push('const form = new FormData();');
    for (const row of p.form) lines.push(`form.append(${json(row.key)}, ${row.file ? 'fileInput.files[0]' : json(row.value)});`);
  }
  lines.push(`const response = await fetch(${json(p.url)}, {`);
  const options = [`  method: ${json(p.method)}`];
  if (p.headers.length > 0) {
    const entries = p.headers.map((h) => `    ${json(h.name)}: ${json(h.value)}`).join(',\n');
    options.push(`  headers: {\n${entries}\n  }`);
  }
  if (p.form) options.push('  body: form');
  else if (p.body !== null) options.push(`  body: ${json(p.body)}`);
  else if (dropsBody) options.push(`  // fetch sends no body with ${p.method}, so this request's body is left out`);
  lines.push(options.join(',\n'), '});', 'console.log(response.status, await response.text());');
  return lines.join('\n');
}

function pythonSnippet(p: PreparedSnippet): string {
  const lines = ['import requests', '', `url = ${json(p.url)}`];
  if (p.headers.length === 0) lines.push('headers = {}');
  else lines.push(`headers = {\n${p.headers.map((h) => `    ${json(h.name)}: ${json(h.value)}`).join(',\n')}\n}`);
  let extra = '';
  if (p.form) {
    // Every row goes in `files`, text rows as (None, value): requests sends an empty `files`
    // as a URL-encoded form, and it puts `data` rows before the files, out of the rows' order.
    const parts = p.form.map((r) => `${json(r.key)}: ${r.file ? `open(${json(filePath(r.value))}, "rb")` : `(None, ${json(r.value)})`}`);
    lines.push(`files = {${parts.join(', ')}}`);
    extra = ', files=files';
  } else if (p.body !== null) {
    lines.push(`payload = ${json(p.body)}`);
    extra = ', data=payload';
  }
  lines.push('', `response = requests.request(${json(p.method)}, url, headers=headers${extra})`);
  lines.push('print(response.status_code, response.text)');
  return lines.join('\n');
}

function phpSnippet(p: PreparedSnippet): string {
  const lines = [
    '<?php',
    '$ch = curl_init();',
    'curl_setopt_array($ch, [',
    `    CURLOPT_URL => ${php(p.url)},`,
    '    CURLOPT_RETURNTRANSFER => true,',
    // A custom HEAD would wait for a body that never comes; CURLOPT_NOBODY asks for none.
    p.method === 'HEAD' ? '    CURLOPT_NOBODY => true,' : `    CURLOPT_CUSTOMREQUEST => ${php(p.method)},`,
  ];
  if (p.headers.length > 0) {
    lines.push('    CURLOPT_HTTPHEADER => [');
    for (const h of p.headers) lines.push(`        ${php(curlHeaderLine(h))},`);
    lines.push('    ],');
  }
  if (p.form) {
    lines.push('    CURLOPT_POSTFIELDS => [');
    for (const row of p.form) {
      lines.push(`        ${php(row.key)} => ${row.file ? `new CURLFile(${php(filePath(row.value))})` : php(row.value)},`);
    }
    lines.push('    ],');
  } else if (p.body !== null) {
    lines.push(`    CURLOPT_POSTFIELDS => ${php(p.body)},`);
  }
  lines.push(']);', '$response = curl_exec($ch);', 'echo curl_getinfo($ch, CURLINFO_HTTP_CODE), PHP_EOL, $response;', 'curl_close($ch);');
  return lines.join('\n');
}
