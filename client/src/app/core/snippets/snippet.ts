/**
 * Code snippets of a request: `prepareSnippet` reduces a `ClientRequest` to the method, URL,
 * headers and body that a snippet writes, and `generateSnippet` writes it for one target.
 * Pure. Variables are not resolved (`{{name}}` stays as typed), signed authorisation types
 * become a placeholder header, and secrets other than tokens the user typed are not shown
 * (a Basic password is written as the word "password"). The request's `auth` must be complete
 * (see `normalizeAuth`).
 *
 * A copied command must never do more than send the request: the cURL text writes an unusual
 * method quoted, a body starting with "@" through --data-raw and a text part starting with "@"
 * or "<" through --form-string, since cURL would otherwise read a local file into the request.
 */
import { HTTP_METHODS, type ClientRequest } from '../model/request';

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
  } else if (auth.type === 'apikey' && auth.apikey.key !== '') {
    if (auth.apikey.in === 'query') url += `${url.includes('?') ? '&' : '?'}${auth.apikey.key}=${auth.apikey.value}`;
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
  return { method: request.method, url, headers, body: text, form };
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
  return encodeURIComponent(text.replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, '\uFFFD'));
}

const shell = (text: string) => `'${text.replaceAll("'", `'\\''`)}'`;
const json = (text: string) => JSON.stringify(text);
const php = (text: string) => `'${text.replaceAll('\\', '\\\\').replaceAll("'", "\\'")}'`;
const filePath = (value: string) => (value === '' ? 'file' : value);
const headerLine = (h: SnippetHeader) => `${h.name}: ${h.value}`;

function curlSnippet(p: PreparedSnippet): string {
  const known = (HTTP_METHODS as readonly string[]).includes(p.method);
  const lines = [`curl --location --request ${known ? p.method : shell(p.method)} ${shell(p.url)}`];
  for (const h of p.headers) lines.push(`--header ${shell(headerLine(h))}`);
  if (p.form) {
    for (const row of p.form) {
      if (row.file) lines.push(`--form ${shell(`${row.key}=@${filePath(row.value)}`)}`);
      else if (/^[@<]/.test(row.value)) lines.push(`--form-string ${shell(`${row.key}=${row.value}`)}`);
      else lines.push(`--form ${shell(`${row.key}=${row.value}`)}`);
    }
  } else if (p.body !== null) {
    lines.push(`${p.body.startsWith('@') ? '--data-raw' : '--data'} ${shell(p.body)}`);
  }
  return lines.join(' \\\n  ');
}

function javascriptSnippet(p: PreparedSnippet): string {
  const lines: string[] = [];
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
  lines.push(options.join(',\n'), '});', 'console.log(response.status, await response.text());');
  return lines.join('\n');
}

function pythonSnippet(p: PreparedSnippet): string {
  const lines = ['import requests', '', `url = ${json(p.url)}`];
  if (p.headers.length === 0) lines.push('headers = {}');
  else lines.push(`headers = {\n${p.headers.map((h) => `    ${json(h.name)}: ${json(h.value)}`).join(',\n')}\n}`);
  let extra = '';
  if (p.form) {
    const text = p.form.filter((r) => !r.file).map((r) => `${json(r.key)}: ${json(r.value)}`);
    const files = p.form.filter((r) => r.file).map((r) => `${json(r.key)}: open(${json(filePath(r.value))}, "rb")`);
    lines.push(`data = {${text.join(', ')}}`, `files = {${files.join(', ')}}`);
    extra = ', data=data, files=files';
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
    `    CURLOPT_CUSTOMREQUEST => ${php(p.method)},`,
  ];
  if (p.headers.length > 0) {
    lines.push('    CURLOPT_HTTPHEADER => [');
    for (const h of p.headers) lines.push(`        ${php(headerLine(h))},`);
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
