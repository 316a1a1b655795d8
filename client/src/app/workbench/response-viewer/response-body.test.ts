import type { SendResponse } from '../sending/records';
import {
  downloadBlob,
  downloadName,
  imageUrl,
  prettyLanguage,
  rawHttp,
  responseKind,
  viewAfter,
  viewStateAfter,
  type ResponseKind,
  type ResponseView,
  type ViewState,
} from './response-body';
import { prettyDoc } from './body-editor';
import { outcome, response } from '../../../testing/response-fixtures';

const text = (content_type: string | null, body: string | null) => response({ content_type, body, is_text: true });
const bytes = (content_type: string | null) => response({ content_type, body: null, is_text: false, body_base64: 'iVBORw0K' });

describe('responseKind', () => {
  const cases: [string, SendResponse | null, ResponseKind][] = [
    ['no response', null, 'text'],
    ['JSON by type', text('application/json; charset=utf-8', 'not json'), 'json'],
    ['JSON by a vendor type', text('application/problem+json', ''), 'json'],
    ['JSON by an array body after white space', text('text/plain', '  [1,2]'), 'json'],
    ['JSON by an object body without a type', text(null, '\n{"a":1}'), 'json'],
    ['HTML', text('TEXT/HTML', '<p>hi</p>'), 'html'],
    ['HTML body that starts with a brace is JSON', text('text/html', '{x'), 'json'],
    ['XML', text('application/xml', '<a/>'), 'xml'],
    ['SVG as text is XML', text('image/svg+xml', '<svg/>'), 'xml'],
    ['plain text', text('text/plain', 'hello'), 'text'],
    ['empty text without a type', text(null, null), 'text'],
    ['PNG', bytes('image/png'), 'image'],
    ['image type in capitals', bytes('IMAGE/JPEG'), 'image'],
    ['PDF', bytes('application/pdf'), 'binary'],
    ['bytes without a type', bytes(null), 'binary'],
  ];
  it.each(cases)('%s', (_name, res, want) => expect(responseKind(res)).toBe(want));
});

// The Pretty view's document as the one text the editor shows.
function prettyText(res: SendResponse | null | undefined, kind: ResponseKind): string {
  return prettyDoc(res, kind).toString();
}

describe('prettyText and prettyLanguage', () => {
  const cases: [string, SendResponse, string, string][] = [
    ['JSON indented by two spaces', text('text/plain', '  [1,2]'), '[\n  1,\n  2\n]', 'json'],
    [
      'big numbers, 1.50, 1e3, escapes and duplicate keys kept as sent',
      text('application/json', '{"id":12345678901234567890,"p":1.50,"e":1e3,"s":"\\u00e9","a":1,"a":2}'),
      '{\n  "id": 12345678901234567890,\n  "p": 1.50,\n  "e": 1e3,\n  "s": "\\u00e9",\n  "a": 1,\n  "a": 2\n}',
      'json',
    ],
    ['JSON that does not parse stays as sent', text('application/json', '{oops'), '{oops', 'json'],
    ['empty JSON body', text('application/json', ''), '', 'json'],
    ['absent body', text('application/json', null), '', 'json'],
    ['HTML as sent', text('text/html', '<p>a</p>'), '<p>a</p>', 'html'],
    ['XML as sent', text('application/xml', '<a><b/></a>'), '<a><b/></a>', 'xml'],
    ['text as sent', text('text/plain', 'a  b'), 'a  b', 'text'],
  ];
  it.each(cases)('%s', (_name, res, want, language) => {
    const kind = responseKind(res);
    expect(prettyText(res, kind)).toBe(want);
    expect(prettyLanguage(kind)).toBe(language);
  });
  it('is the text language for images and binaries', () => {
    expect(prettyLanguage('image')).toBe('text');
    expect(prettyLanguage('binary')).toBe('text');
  });
});

describe('imageUrl', () => {
  it('is a data address for an image with a Base64 body', () => {
    expect(imageUrl(bytes('image/png'), 'image')).toBe('data:image/png;base64,iVBORw0K');
  });
  it('is null for every other kind, and for an image without a body', () => {
    expect(imageUrl(bytes('application/pdf'), 'binary')).toBeNull();
    expect(imageUrl(text('text/html', '<img>'), 'html')).toBeNull();
    expect(imageUrl(response({ content_type: 'image/png', is_text: false, body_base64: null }), 'image')).toBeNull();
  });
});

describe('viewAfter a new response', () => {
  const big = text('application/json', `[${'1,'.repeat(600_000)}1]`);
  const png = bytes('image/png');
  const html = text('text/html', '<p>x</p>');
  const json = text('application/json', '{"a":1}');
  it('walks the sequence: 2 MB JSON in Raw, a PNG in Preview, HTML keeps Preview, JSON returns to Pretty', () => {
    const steps: [SendResponse, ResponseView][] = [
      [big, 'raw'],
      [png, 'preview'],
      [html, 'preview'],
      [json, 'pretty'],
    ];
    let view: ResponseView = 'pretty';
    for (const [res, want] of steps) {
      view = viewAfter(view, res, responseKind(res));
      expect(view).toBe(want);
    }
  });
  const cases: [string, ResponseView, SendResponse | null, ResponseView][] = [
    ['the chosen Raw stays for small JSON', 'raw', json, 'raw'],
    ['the chosen Pretty stays for HTML', 'pretty', html, 'pretty'],
    ['Preview falls back to Pretty for text', 'preview', text('text/plain', 'x'), 'pretty'],
    ['Preview falls back to Pretty for binaries', 'preview', bytes('application/pdf'), 'pretty'],
    ['no response keeps Raw', 'raw', null, 'raw'],
    ['exactly 1,048,576 characters keeps Pretty', 'pretty', text('text/plain', 'x'.repeat(1_048_576)), 'pretty'],
    ['1,048,577 characters opens Raw even from Preview of HTML', 'preview', text('text/html', 'x'.repeat(1_048_577)), 'raw'],
  ];
  it.each(cases)('%s', (_name, current, res, want) => expect(viewAfter(current, res, responseKind(res))).toBe(want));

  it('keeps Raw for a large body to that body: the next response shows the view carried from before it', () => {
    const steps: [string, SendResponse, ResponseView][] = [
      ['the large body', big, 'raw'],
      ['small JSON after it', json, 'pretty'],
      ['a PNG', png, 'preview'],
      ['a large body after Preview', big, 'raw'],
      ['HTML after it keeps the Preview from before', html, 'preview'],
      ['JSON', json, 'pretty'],
    ];
    let state: ViewState = { shown: 'pretty', carried: 'pretty' };
    for (const [name, res, want] of steps) {
      state = viewStateAfter(state, res, responseKind(res));
      expect([name, state.shown]).toEqual([name, want]);
    }
    // A view the user picked is carried over the large body too.
    state = viewStateAfter({ shown: 'raw', carried: 'raw' }, big, 'json');
    expect(viewStateAfter(state, json, 'json').shown).toBe('raw');
  });
});

describe('rawHttp', () => {
  it('is empty without an outcome', () => expect(rawHttp(null)).toBe(''));

  it('writes the request, then two empty lines and the response', () => {
    const o = outcome({
      sent: { method: 'POST', url: 'http://h/p', headers: [{ key: 'Content-Type', value: 'application/json' }], body: '{"a":1}' },
      response: response({ status: 201, status_text: 'Created', headers: [{ key: 'X-Id', value: '7' }], body: 'done' }),
    });
    expect(rawHttp(o)).toBe('POST http://h/p\nContent-Type: application/json\n\n{"a":1}\n\n\nHTTP 201 Created\nX-Id: 7\n\ndone');
  });

  it('shows only the request line before the response for a history outcome', () => {
    const o = outcome({ sent: { method: 'GET', url: 'http://h/', headers: [], body: null }, response: response({ body: '' }) });
    expect(rawHttp(o)).toBe('GET http://h/\n\n\nHTTP 200 OK');
  });

  it('cuts a response body over 20,000 characters for the console', () => {
    const o = outcome({ response: response({ body: 'a'.repeat(20_000) + 'b' }) });
    expect(rawHttp(o)).toBe(`GET http://127.0.0.1/x\n\n\nHTTP 200 OK\n\n${'a'.repeat(20_000)}\n… (cut for the console)`);
    const exact = outcome({ response: response({ body: 'a'.repeat(20_000) }) });
    expect(rawHttp(exact).endsWith(`\n\n${'a'.repeat(20_000)}`)).toBe(true);
  });

  it('ends in the error when nothing was received', () => {
    const o = outcome({ response: null, error: { code: 'blocked_network', message: 'Private addresses are not reachable.' } });
    expect(rawHttp(o)).toBe('GET http://127.0.0.1/x\n\n\nError: Private addresses are not reachable.');
  });
});

describe('downloadName', () => {
  const cases: [string, SendResponse, string][] = [
    ['JSON from .../users?page=2', text('application/json', '[]'), 'users.json'],
    ['JSON already named .json', text('application/json', '[]'), 'data.json'],
    ['JSON from a trailing slash', text('application/json', '[]'), 'response.json'],
    ['JSON from a bare host', text('application/json', '[]'), 'api.x.io.json'],
    ['PNG keeps its name', bytes('image/png'), 'logo.png'],
    ['text from a trailing slash', text('text/plain', 'x'), 'response'],
  ];
  const urls = [
    'https://api.x.io/v1/users?page=2',
    'https://api.x.io/data.json?v=2',
    'https://api.x.io/v1/',
    'https://api.x.io',
    'https://cdn.x.io/img/logo.png',
    'https://api.x.io/',
  ];
  it.each(cases.map((c, i) => [...c, urls[i]] as const))('%s', (_name, res, want, url) => {
    expect(downloadName({ ...res, final_url: url }, responseKind(res))).toBe(want);
  });
});

describe('downloadBlob', () => {
  it('holds the text as UTF-8 with the response type', async () => {
    const blob = downloadBlob(text('application/json', '{"é":1}'));
    expect(blob.type).toBe('application/json');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([...new TextEncoder().encode('{"é":1}')]);
  });
  it('holds the decoded Base64 bytes, typed octet-stream without a type', async () => {
    const blob = downloadBlob(response({ is_text: false, body: null, body_base64: 'AAH/', content_type: null }));
    expect(blob.type).toBe('application/octet-stream');
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0, 1, 255]);
  });
  it('is empty for a binary response without a body', async () => {
    expect((await downloadBlob(response({ is_text: false, body: null, body_base64: null })).arrayBuffer()).byteLength).toBe(0);
  });
});
