/**
 * `parseCurl`: a pasted cURL command as a new, unsaved request, or null when the text is not
 * a cURL command with a URL. Only the options a request builder can hold are read; every
 * other option is skipped, and one that takes a value in curl's own table (curl-options.ts)
 * takes it with it, wherever it stands, so the value is never read as the URL. Nothing here
 * ever reads a file: `-d @path` stays the text "@path" and `-F name=@path` becomes a file row
 * that names the path, with no file chosen for it.
 */
import { defaultAuth } from '../../core/model/auth';
import { HTTP_METHODS, type KeyValueRow, type RawLanguage, newRequest, type ClientRequest } from '../../core/model/request';
import { CURL_SHORT_FLAGS, CURL_VALUE_OPTIONS } from './curl-options';
import { tokenizeCurl } from './curl-words';

const CURL_WORD = /^curl(\.exe)?$/i;

type Option =
  'method' | 'header' | 'data' | 'json' | 'urlencode' | 'form' | 'user' | 'url' | 'get' | 'head' | 'agent' | 'referer' | 'cookie' | 'skip';

const OPTIONS: Record<string, Option> = {
  '-X': 'method',
  '--request': 'method',
  '-H': 'header',
  '--header': 'header',
  '-d': 'data',
  '--data': 'data',
  '--data-raw': 'data',
  '--data-binary': 'data',
  '--data-ascii': 'data',
  '--json': 'json',
  '--data-urlencode': 'urlencode',
  '-F': 'form',
  '--form': 'form',
  '--form-string': 'form',
  '-u': 'user',
  '--user': 'user',
  '--url': 'url',
  '-G': 'get',
  '--get': 'get',
  '-I': 'head',
  '--head': 'head',
  '-A': 'agent',
  '--user-agent': 'agent',
  '-e': 'referer',
  '--referer': 'referer',
  '-b': 'cookie',
  '--cookie': 'cookie',
  '-o': 'skip',
  '--output': 'skip',
  '-m': 'skip',
  '--max-time': 'skip',
  '--connect-timeout': 'skip',
  '-w': 'skip',
  '--write-out': 'skip',
};

const row = (key: string, value: string): KeyValueRow => ({ key, value, description: '', enabled: true });

/**
 * The option a word names: itself, or for one-letter options written together ("-sSo"), the
 * last one when every letter before it takes no value; a letter followed by its own value
 * ("-XPOST") names nothing, as before.
 */
function optionWord(word: string): string {
  if (!/^-[^-]{2,}$/.test(word)) return word;
  const letters = [...word.slice(1)];
  return letters.slice(0, -1).every((c) => CURL_SHORT_FLAGS.has(`-${c}`)) ? `-${letters.at(-1)}` : word;
}

/** One piece of the data to send, and what joins it to the pieces before it. */
interface DataPiece {
  text: string;
  joiner: string;
}

// curl joins -d pieces with "&" and appends --json pieces as they are.
const joinData = (pieces: readonly DataPiece[]) => pieces.map((p, i) => (i === 0 ? p.text : p.joiner + p.text)).join('');

/** Splits at the first `sep`; null when there is none or it is the first character. */
function named(text: string, sep: string): [string, string] | null {
  const at = text.indexOf(sep);
  return at > 0 ? [text.slice(0, at), text.slice(at + 1)] : null;
}

/** A `--data-urlencode` part as it goes out: the text after the first "=" encoded, or the whole part. */
function encodePart(part: string): string {
  const at = part.indexOf('=');
  return at === -1 ? encodeURIComponent(part) : part.slice(0, at + 1) + encodeURIComponent(part.slice(at + 1));
}

/** Form decoding: plus signs are spaces; text whose escapes do not decode stays as written. */
function formDecode(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  } catch {
    return text;
  }
}

function splitRow(piece: string, decode: boolean): KeyValueRow {
  const at = piece.indexOf('=');
  const [key, value] = at === -1 ? [piece, ''] : [piece.slice(0, at), piece.slice(at + 1)];
  return decode ? row(formDecode(key), formDecode(value)) : row(key, value);
}

/** The query rows of a URL: after the first "?" up to a "#", nothing decoded. */
function queryRows(url: string): KeyValueRow[] {
  const q = url.indexOf('?');
  if (q === -1) return [];
  const hash = url.indexOf('#', q);
  const query = url.slice(q + 1, hash === -1 ? undefined : hash);
  return query
    .split('&')
    .filter((p) => p !== '')
    .map((p) => splitRow(p, false));
}

const FORM_PIECE = /^[^=&\s]+=[^&]*$/;

function looksUrlEncoded(text: string, contentType: string): boolean {
  if (contentType.includes('x-www-form-urlencoded')) return true;
  if (contentType !== '' || /^\s*[[{]/.test(text)) return false;
  return text.split('&').every((p) => FORM_PIECE.test(p));
}

function rawLanguage(text: string, contentType: string): RawLanguage {
  if (contentType.includes('json') || (contentType === '' && /^\s*[[{]/.test(text))) return 'json';
  if (contentType.includes('xml')) return 'xml';
  if (contentType.includes('html')) return 'html';
  return 'text';
}

export function parseCurl(text: string): ClientRequest | null {
  const words = tokenizeCurl(text.trim());
  if (words.length === 0 || !CURL_WORD.test(words[0])) return null;

  const request = newRequest();
  let headers: KeyValueRow[] = [];
  const data: DataPiece[] = [];
  const encoded: string[] = [];
  const form: KeyValueRow[] = [];
  let method: string | null = null;
  let url: string | null = null;
  let user: string | null = null;
  let get = false;
  let head = false;
  let json = false;

  for (let i = 1; i < words.length; i++) {
    const word = words[i];
    const eq = word.startsWith('--') ? word.indexOf('=') : -1;
    const name = eq === -1 ? optionWord(word) : word.slice(0, eq);
    const option = Object.hasOwn(OPTIONS, name) ? OPTIONS[name] : CURL_VALUE_OPTIONS.has(name) ? 'skip' : undefined;
    if (option === undefined) {
      if (!word.startsWith('-') && url === null) url = word;
      continue;
    }
    if (option === 'get') {
      get = true;
      continue;
    }
    if (option === 'head') {
      head = true;
      continue;
    }
    let value = '';
    if (eq !== -1) value = word.slice(eq + 1);
    else if (i + 1 < words.length) value = words[++i];

    switch (option) {
      case 'method':
        method = value.toUpperCase();
        break;
      case 'header': {
        const pair = named(value, ':');
        if (pair) headers.push(row(pair[0].trim(), pair[1].trim()));
        break;
      }
      case 'data':
        data.push({ text: value, joiner: '&' });
        break;
      case 'json':
        data.push({ text: value, joiner: '' });
        json = true;
        break;
      case 'urlencode':
        encoded.push(value);
        break;
      case 'form': {
        const pair = named(value, '=');
        if (!pair) break;
        const file = pair[1].startsWith('@');
        form.push({ ...row(pair[0], file ? pair[1].slice(1) : pair[1]), type: file ? 'file' : 'text' });
        break;
      }
      case 'user':
        user = value;
        break;
      case 'url':
        url = value;
        break;
      case 'agent':
        headers.push(row('User-Agent', value));
        break;
      case 'referer':
        headers.push(row('Referer', value));
        break;
      case 'cookie':
        headers.push(row('Cookie', value));
        break;
      case 'skip':
        break;
    }
  }
  if (url === null || url === '') return null;

  // --json is -d with a JSON type and a JSON answer asked for; headers of the user's own win.
  const given = (key: string) => headers.some((h) => h.key.toLowerCase() === key);
  if (json) {
    if (!given('content-type')) headers.push(row('Content-Type', 'application/json'));
    if (!given('accept')) headers.push(row('Accept', 'application/json'));
  }
  const dataText = joinData(data);
  if (get && (data.length > 0 || encoded.length > 0)) {
    const query = [...(data.length > 0 ? [dataText] : []), ...encoded.map(encodePart)].join('&');
    url += (url.includes('?') ? '&' : '?') + query;
  }
  request.url = url;
  request.params = queryRows(url);

  const typeRow = headers.find((h) => h.key.toLowerCase() === 'content-type');
  const contentType = typeRow?.value.toLowerCase() ?? '';
  const dropType = () => (headers = headers.filter((h) => h !== typeRow));
  const body = request.body;
  if (form.length > 0) {
    body.mode = 'form-data';
    body.formData = form;
    headers = headers.filter((h) => !(h.key.toLowerCase() === 'content-type' && h.value.toLowerCase().startsWith('multipart/')));
  } else if (!get && encoded.length > 0 && data.length === 0) {
    body.mode = 'urlencoded';
    body.urlencoded = encoded.map((p) => splitRow(p, false));
  } else if (!get && data.length > 0) {
    const content = [dataText, ...encoded.map(encodePart)].join('&');
    if (looksUrlEncoded(content, contentType)) {
      body.mode = 'urlencoded';
      body.urlencoded = content.split('&').map((p) => splitRow(p, true));
      if (typeRow) dropType();
    } else {
      body.mode = 'raw';
      body.raw = content;
      body.language = rawLanguage(content, contentType);
      if (
        (body.language === 'json' && contentType === 'application/json') ||
        (body.language === 'xml' && contentType === 'application/xml')
      )
        dropType();
    }
  }

  const bearerRow = headers.find((h) => h.key.toLowerCase() === 'authorization' && /^bearer\s/i.test(h.value));
  if (bearerRow) {
    request.auth = defaultAuth('bearer');
    request.auth.bearer.token = bearerRow.value.replace(/^bearer\s+/i, '');
    headers = headers.filter((h) => h !== bearerRow);
  } else if (user !== null) {
    request.auth = defaultAuth('basic');
    const colon = user.indexOf(':');
    request.auth.basic =
      colon === -1 ? { username: user, password: '' } : { username: user.slice(0, colon), password: user.slice(colon + 1) };
  } else {
    request.auth = defaultAuth('none');
  }
  request.headers = headers;

  const chosen = method ?? (head ? 'HEAD' : body.mode === 'none' ? 'GET' : 'POST');
  request.method = (HTTP_METHODS as readonly string[]).includes(chosen) ? chosen : 'GET';
  return request;
}

/** The new tab's name: the URL without a leading "http://" or "https://", at most 60 characters. */
export function curlTabName(request: ClientRequest): string {
  return request.url.replace(/^https?:\/\//, '').slice(0, 60);
}
