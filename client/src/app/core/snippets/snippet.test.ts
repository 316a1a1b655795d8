import { defaultAuth, normalizeAuth } from '../model/auth';
import { type ClientRequest, type KeyValueRow, newRequest } from '../model/request';
import { SNIPPET_TARGETS, type SnippetTarget, generateSnippet, isSnippetTarget, prepareSnippet } from './snippet';

const row = (key: string, value: string, extra: Partial<KeyValueRow> = {}): KeyValueRow => ({
  key,
  value,
  description: '',
  enabled: true,
  ...extra,
});

function request(change: (r: ClientRequest) => void): ClientRequest {
  const r = newRequest();
  r.url = 'https://api.test/items';
  change(r);
  return r;
}

// One request per body shape, with the exact text of every target.
const json = request((r) => {
  r.method = 'POST';
  r.headers = [row('X-Trace', "it's {{id}}"), row('Off', 'x', { enabled: false }), row('', 'nameless')];
  r.auth = normalizeAuth({ type: 'bearer', bearer: { token: '{{token}}' } });
  r.body.mode = 'raw';
  r.body.raw = '{\n  "name": "Zoë \\ ok"\n}';
});
const form = request((r) => {
  r.method = 'PUT';
  r.body.mode = 'form-data';
  r.body.formData = [
    row('note', 'hello'),
    row('avatar', 'me.png', { type: 'file' }),
    row('blank', '', { type: 'file' }),
    row('skip', 'x', { enabled: false }),
  ];
});
const bare = request(() => undefined);

const golden: { name: string; req: ClientRequest; want: Record<SnippetTarget, string> }[] = [
  {
    name: 'GET without headers or body',
    req: bare,
    want: {
      curl: "curl --location --request GET 'https://api.test/items'",
      javascript: [
        'const response = await fetch("https://api.test/items", {',
        '  method: "GET"',
        '});',
        'console.log(response.status, await response.text());',
      ].join('\n'),
      python: [
        'import requests',
        '',
        'url = "https://api.test/items"',
        'headers = {}',
        '',
        'response = requests.request("GET", url, headers=headers)',
        'print(response.status_code, response.text)',
      ].join('\n'),
      php: [
        '<?php',
        '$ch = curl_init();',
        'curl_setopt_array($ch, [',
        "    CURLOPT_URL => 'https://api.test/items',",
        '    CURLOPT_RETURNTRANSFER => true,',
        "    CURLOPT_CUSTOMREQUEST => 'GET',",
        ']);',
        '$response = curl_exec($ch);',
        'echo curl_getinfo($ch, CURLINFO_HTTP_CODE), PHP_EOL, $response;',
        'curl_close($ch);',
      ].join('\n'),
    },
  },
  {
    name: 'raw JSON with a quote, a backslash, a line break and unicode',
    req: json,
    want: {
      curl: [
        "curl --location --request POST 'https://api.test/items' \\",
        "  --header 'X-Trace: it'\\''s {{id}}' \\",
        "  --header 'Authorization: Bearer {{token}}' \\",
        "  --header 'Content-Type: application/json' \\",
        "  --data '{",
        '  "name": "Zoë \\ ok"',
        "}'",
      ].join('\n'),
      javascript: [
        'const response = await fetch("https://api.test/items", {',
        '  method: "POST",',
        '  headers: {',
        '    "X-Trace": "it\'s {{id}}",',
        '    "Authorization": "Bearer {{token}}",',
        '    "Content-Type": "application/json"',
        '  },',
        '  body: "{\\n  \\"name\\": \\"Zoë \\\\ ok\\"\\n}"',
        '});',
        'console.log(response.status, await response.text());',
      ].join('\n'),
      python: [
        'import requests',
        '',
        'url = "https://api.test/items"',
        'headers = {',
        '    "X-Trace": "it\'s {{id}}",',
        '    "Authorization": "Bearer {{token}}",',
        '    "Content-Type": "application/json"',
        '}',
        'payload = "{\\n  \\"name\\": \\"Zoë \\\\ ok\\"\\n}"',
        '',
        'response = requests.request("POST", url, headers=headers, data=payload)',
        'print(response.status_code, response.text)',
      ].join('\n'),
      php: [
        '<?php',
        '$ch = curl_init();',
        'curl_setopt_array($ch, [',
        "    CURLOPT_URL => 'https://api.test/items',",
        '    CURLOPT_RETURNTRANSFER => true,',
        "    CURLOPT_CUSTOMREQUEST => 'POST',",
        '    CURLOPT_HTTPHEADER => [',
        "        'X-Trace: it\\'s {{id}}',",
        "        'Authorization: Bearer {{token}}',",
        "        'Content-Type: application/json',",
        '    ],',
        "    CURLOPT_POSTFIELDS => '{",
        '  "name": "Zoë \\\\ ok"',
        "}',",
        ']);',
        '$response = curl_exec($ch);',
        'echo curl_getinfo($ch, CURLINFO_HTTP_CODE), PHP_EOL, $response;',
        'curl_close($ch);',
      ].join('\n'),
    },
  },
  {
    name: 'form data with a text row, a file row and a file row without a name',
    req: form,
    want: {
      curl: [
        "curl --location --request PUT 'https://api.test/items' \\",
        "  --form-string 'note=hello' \\",
        "  --form 'avatar=@me.png' \\",
        "  --form 'blank=@file'",
      ].join('\n'),
      javascript: [
        'const form = new FormData();',
        'form.append("note", "hello");',
        'form.append("avatar", fileInput.files[0]);',
        'form.append("blank", fileInput.files[0]);',
        'const response = await fetch("https://api.test/items", {',
        '  method: "PUT",',
        '  body: form',
        '});',
        'console.log(response.status, await response.text());',
      ].join('\n'),
      python: [
        'import requests',
        '',
        'url = "https://api.test/items"',
        'headers = {}',
        'files = {"note": (None, "hello"), "avatar": open("me.png", "rb"), "blank": open("file", "rb")}',
        '',
        'response = requests.request("PUT", url, headers=headers, files=files)',
        'print(response.status_code, response.text)',
      ].join('\n'),
      php: [
        '<?php',
        '$ch = curl_init();',
        'curl_setopt_array($ch, [',
        "    CURLOPT_URL => 'https://api.test/items',",
        '    CURLOPT_RETURNTRANSFER => true,',
        "    CURLOPT_CUSTOMREQUEST => 'PUT',",
        '    CURLOPT_POSTFIELDS => [',
        "        'note' => 'hello',",
        "        'avatar' => new CURLFile('me.png'),",
        "        'blank' => new CURLFile('file'),",
        '    ],',
        ']);',
        '$response = curl_exec($ch);',
        'echo curl_getinfo($ch, CURLINFO_HTTP_CODE), PHP_EOL, $response;',
        'curl_close($ch);',
      ].join('\n'),
    },
  },
];

describe('generateSnippet', () => {
  for (const c of golden) {
    for (const target of SNIPPET_TARGETS) {
      it(`${c.name}: ${target.label}`, () => {
        expect(generateSnippet(target.key, c.req)).toBe(c.want[target.key]);
      });
    }
  }

  it('writes a binary body as the words <file contents> in every target', () => {
    const r = request((x) => {
      x.method = 'POST';
      x.body.mode = 'binary';
    });
    expect(generateSnippet('curl', r)).toBe("curl --location --request POST 'https://api.test/items' \\\n  --data '<file contents>'");
    expect(generateSnippet('javascript', r)).toContain('  body: "<file contents>"\n');
    expect(generateSnippet('python', r)).toContain('\npayload = "<file contents>"\n');
    expect(generateSnippet('php', r)).toContain("\n    CURLOPT_POSTFIELDS => '<file contents>',\n");
  });

  it('never lets a copied cURL command read a local file or run a word of the method', () => {
    const at = request((x) => {
      x.method = 'POST';
      x.body.mode = 'raw';
      x.body.language = 'text';
      x.body.raw = '@/etc/passwd';
    });
    expect(generateSnippet('curl', at).split(' \\\n  ').at(-1)).toBe("--data-raw '@/etc/passwd'");
    const rows = request((x) => {
      x.body.mode = 'form-data';
      x.body.formData = [row('a', '@/etc/passwd'), row('b', '</etc/hosts'), row('c', 'x@y'), row('d', 'pic.png', { type: 'file' })];
    });
    expect(generateSnippet('curl', rows).split(' \\\n  ').slice(1)).toEqual([
      "--form-string 'a=@/etc/passwd'",
      "--form-string 'b=</etc/hosts'",
      "--form-string 'c=x@y'",
      "--form 'd=@pic.png'",
    ]);
    const method = request((x) => (x.method = "PURGE; rm -rf ~ #'"));
    expect(generateSnippet('curl', method)).toBe(`curl --location --request 'PURGE; rm -rf ~ #'\\''' 'https://api.test/items'`);
    expect(
      generateSnippet(
        'curl',
        request((x) => (x.method = 'DELETE')),
      ),
    ).toMatch(/^curl --location --request DELETE '/);
  });
});

describe('prepareSnippet', () => {
  const authCases: { name: string; auth: unknown; url?: string; want: { url: string; headers: string[] } }[] = [
    { name: 'inherit adds nothing', auth: { type: 'inherit' }, want: { url: 'https://api.test/items', headers: [] } },
    { name: 'an empty bearer adds nothing', auth: { type: 'bearer' }, want: { url: 'https://api.test/items', headers: [] } },
    {
      name: 'basic never shows the password',
      auth: { type: 'basic', basic: { username: 'alice', password: 's3cret' } },
      want: { url: 'https://api.test/items', headers: ['Authorization: Basic <base64 of alice:password>'] },
    },
    {
      name: 'basic without a user name',
      auth: { type: 'basic' },
      want: { url: 'https://api.test/items', headers: ['Authorization: Basic <base64 of :password>'] },
    },
    {
      name: 'an API key in a header',
      auth: { type: 'apikey', apikey: { key: 'X-Key', value: '{{k}}', in: 'header' } },
      want: { url: 'https://api.test/items', headers: ['X-Key: {{k}}'] },
    },
    {
      name: 'an API key in the query, encoded as the backend adds it, after ?',
      auth: { type: 'apikey', apikey: { key: ' api key ', value: "a&b c!'", in: 'query' } },
      want: { url: 'https://api.test/items?api%20key=a%26b%20c%21%27', headers: [] },
    },
    {
      name: 'an API key in the query keeps its variables and goes before the fragment',
      auth: { type: 'apikey', apikey: { key: 'key', value: '{{api key}}', in: 'query' } },
      url: 'https://api.test/items?#top',
      want: { url: 'https://api.test/items?key={{api key}}#top', headers: [] },
    },
    {
      name: 'an API key in the query after &',
      auth: { type: 'apikey', apikey: { key: 'k', value: 'v', in: 'query' } },
      url: 'https://api.test/items?page=2',
      want: { url: 'https://api.test/items?page=2&k=v', headers: [] },
    },
    {
      name: 'OAuth 2.0 with an empty prefix',
      auth: { type: 'oauth2', oauth2: { accessToken: 'tok', headerPrefix: '' } },
      want: { url: 'https://api.test/items', headers: ['Authorization: Bearer tok'] },
    },
    {
      name: 'OAuth 2.0 with its own prefix',
      auth: { type: 'oauth2', oauth2: { accessToken: 'tok', headerPrefix: 'Token' } },
      want: { url: 'https://api.test/items', headers: ['Authorization: Token tok'] },
    },
    {
      name: 'digest is a placeholder',
      auth: { type: 'digest', digest: { username: 'u', password: 'p' } },
      want: { url: 'https://api.test/items', headers: ['Authorization: <digest signature, computed per request>'] },
    },
    {
      name: 'jwt is a placeholder',
      auth: { type: 'jwt' },
      want: { url: 'https://api.test/items', headers: ['Authorization: <jwt signature, computed per request>'] },
    },
  ];
  for (const c of authCases) {
    it(`authorization: ${c.name}`, () => {
      const p = prepareSnippet(
        request((r) => {
          r.auth = normalizeAuth(c.auth);
          if (c.url) r.url = c.url;
        }),
      );
      expect({ url: p.url, headers: p.headers.map((h) => `${h.name}: ${h.value}`) }).toEqual(c.want);
    });
  }

  const bodyCases: { name: string; change: (r: ClientRequest) => void; body: string | null; headers: string[] }[] = [
    {
      name: 'a lower-case content-type header is kept and not doubled',
      change: (r) => {
        r.headers = [row('content-type', 'application/vnd.x+json')];
        r.body.mode = 'raw';
        r.body.raw = '{}';
      },
      body: '{}',
      headers: ['content-type: application/vnd.x+json'],
    },
    {
      name: 'raw XML gets its content type',
      change: (r) => {
        r.body.mode = 'raw';
        r.body.language = 'xml';
        r.body.raw = '<a/>';
      },
      body: '<a/>',
      headers: ['Content-Type: application/xml'],
    },
    {
      name: 'an empty raw body is no body',
      change: (r) => (r.body.mode = 'raw'),
      body: null,
      headers: [],
    },
    {
      name: 'URL-encoded rows are percent-encoded',
      change: (r) => {
        r.body.mode = 'urlencoded';
        r.body.urlencoded = [row('a b', 'c&d'), row("it's", '(ü)'), row('', 'x'), row('off', 'y', { enabled: false })];
      },
      body: "a%20b=c%26d&it's=(%C3%BC)",
      headers: ['Content-Type: application/x-www-form-urlencoded'],
    },
    {
      name: 'URL-encoded with no rows is an empty body',
      change: (r) => (r.body.mode = 'urlencoded'),
      body: '',
      headers: ['Content-Type: application/x-www-form-urlencoded'],
    },
    {
      name: 'a lone surrogate in a URL-encoded row cannot break the snippet',
      change: (r) => {
        r.body.mode = 'urlencoded';
        r.body.urlencoded = [row('k', 'a\uD800b')];
      },
      body: 'k=a%EF%BF%BDb',
      headers: ['Content-Type: application/x-www-form-urlencoded'],
    },
    {
      name: 'GraphQL with valid variables',
      change: (r) => {
        r.body.mode = 'graphql';
        r.body.graphql = { query: '{ me { id } }', variables: '{"a":1}' };
      },
      body: '{\n  "query": "{ me { id } }",\n  "variables": {\n    "a": 1\n  }\n}',
      headers: ['Content-Type: application/json'],
    },
    {
      name: 'GraphQL with variables that are not JSON sends an empty object',
      change: (r) => {
        r.body.mode = 'graphql';
        r.body.graphql = { query: 'q', variables: '{oops' };
      },
      body: '{\n  "query": "q",\n  "variables": {}\n}',
      headers: ['Content-Type: application/json'],
    },
  ];
  for (const c of bodyCases) {
    it(`body: ${c.name}`, () => {
      const p = prepareSnippet(request(c.change));
      expect({ body: p.body, form: p.form, headers: p.headers.map((h) => `${h.name}: ${h.value}`) }).toEqual({
        body: c.body,
        form: null,
        headers: c.headers,
      });
    });
  }

  it('gives form rows and no body for form data', () => {
    expect(prepareSnippet(form)).toEqual({
      method: 'PUT',
      url: 'https://api.test/items',
      headers: [],
      body: null,
      form: [
        { key: 'note', value: 'hello', file: false },
        { key: 'avatar', value: 'me.png', file: true },
        { key: 'blank', value: '', file: true },
      ],
    });
  });

  it('leaves the request it is given as it was', () => {
    const r = request((x) => {
      x.auth = defaultAuth('apikey');
      x.auth.apikey = { key: 'k', value: 'v', in: 'query' };
    });
    const before = JSON.stringify(r);
    prepareSnippet(r);
    expect(JSON.stringify(r)).toBe(before);
  });
});

describe('snippets send what the app sends', () => {
  const lines = (target: SnippetTarget, r: ClientRequest) => generateSnippet(target, r).split(target === 'curl' ? ' \\\n  ' : '\n');

  it('writes the URL percent-encoded as the app sends it, variables kept', () => {
    const cases: [string, string][] = [
      ['https://api.test/a b/ü?q=x y&n="1"#a b', 'https://api.test/a%20b/%C3%BC?q=x%20y&n=%221%22#a%20b'],
      ['https://api.test/{x}/`t`?s={y}&t=`', 'https://api.test/%7Bx%7D/%60t%60?s={y}&t=`'],
      ["https://api.test/it's?it's", "https://api.test/it's?it%27s"],
      ['{{base url}}/a b?v={{my value}}', '{{base url}}/a%20b?v={{my value}}'],
      ['https://api.test/{{{id}}}/{{ }}/a b', 'https://api.test/%7B{{id}}%7D/{{ }}/a%20b'],
      ['https://api.test/already%20encoded?%41', 'https://api.test/already%20encoded?%41'],
      [' https://api.test/line\nbreak\t\u007f ', 'https://api.test/linebreak%7F'],
    ];
    for (const [url, want] of cases) {
      expect(prepareSnippet(request((r) => (r.url = url))).url, url).toBe(want);
    }
  });

  it('asks for no body with HEAD in cURL and PHP', () => {
    const head = request((r) => (r.method = 'HEAD'));
    expect(lines('curl', head)[0]).toBe("curl --location --head 'https://api.test/items'");
    expect(lines('php', head)).toContain('    CURLOPT_NOBODY => true,');
    expect(generateSnippet('php', head)).not.toContain('CURLOPT_CUSTOMREQUEST');
  });

  it('keeps a header with an empty value in cURL and PHP', () => {
    const empty = request((r) => (r.headers = [row('X-Empty', ''), row('X-Full', 'v')]));
    expect(lines('curl', empty).slice(1)).toEqual(["--header 'X-Empty;'", "--header 'X-Full: v'"]);
    expect(lines('php', empty)).toEqual(expect.arrayContaining(["        'X-Empty;',", "        'X-Full: v',"]));
    expect(lines('python', empty)).toContain('    "X-Empty": "",');
  });

  it('sends text-only form data from Python as multipart', () => {
    const text = request((r) => {
      r.method = 'POST';
      r.body.mode = 'form-data';
      r.body.formData = [row('a', 'x;y'), row('b', '"quoted')];
    });
    expect(lines('python', text)).toEqual(
      expect.arrayContaining([
        'files = {"a": (None, "x;y"), "b": (None, "\\"quoted")}',
        'response = requests.request("POST", url, headers=headers, files=files)',
      ]),
    );
    expect(lines('curl', text).slice(1)).toEqual(["--form-string 'a=x;y'", `--form-string 'b="quoted'`]);
  });

  it('leaves the body out of fetch for GET and HEAD, and says so', () => {
    for (const method of ['GET', 'HEAD']) {
      const r = request((x) => {
        x.method = method;
        x.body.mode = 'raw';
        x.body.raw = '{"a":1}';
      });
      expect(generateSnippet('javascript', r), method).toBe(
        [
          'const response = await fetch("https://api.test/items", {',
          `  method: "${method}",`,
          '  headers: {',
          '    "Content-Type": "application/json"',
          '  },',
          `  // fetch sends no body with ${method}, so this request's body is left out`,
          '});',
          'console.log(response.status, await response.text());',
        ].join('\n'),
      );
      const withForm = request((x) => {
        x.method = method;
        x.body.mode = 'form-data';
        x.body.formData = [row('a', '1')];
      });
      expect(generateSnippet('javascript', withForm), method).not.toContain('FormData');
    }
  });
});

describe('snippet targets', () => {
  it('lists the four targets in order and knows only their keys', () => {
    expect(SNIPPET_TARGETS.map((t) => `${t.key}:${t.label}`)).toEqual(['curl:cURL', 'javascript:JavaScript', 'python:Python', 'php:PHP']);
    expect(['curl', 'php', 'ruby', '', null].map(isSnippetTarget)).toEqual([true, true, false, false, false]);
  });
});
