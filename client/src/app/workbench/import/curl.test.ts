import { tokenizeCurl } from './curl-words';
import { curlTabName, parseCurl } from './curl';

describe('tokenizeCurl', () => {
  it.each([
    ['single quotes are literal', `curl 'a "b" \\c $d'`, ['curl', 'a "b" \\c $d']],
    ['double quotes resolve four escapes and keep other backslashes', `curl "a \\"b\\" \\\\ \\$x \\\` \\n"`, ['curl', 'a "b" \\ $x ` \\n']],
    ['a backslash outside quotes gives the next character', 'curl a\\ b \\"c', ['curl', 'a b', '"c']],
    ['quoted and bare stretches join', `curl ab'c d'"e"f`, ['curl', 'abc def']],
    ['empty quotes make an empty word', `curl '' ""`, ['curl', '', '']],
    ['runs of white space add nothing', 'curl \t  a \n\n b  ', ['curl', 'a', 'b']],
    ['an open quote runs to the end', `curl 'a b`, ['curl', 'a b']],
    ['a last backslash is kept', 'curl a\\', ['curl', 'a\\']],
    ['bash continuations', 'curl \\\n  -X POST \\\r\n  x', ['curl', '-X', 'POST', 'x']],
    ['cmd continuations', 'curl ^\n  -X POST ^\r\n  x', ['curl', '-X', 'POST', 'x']],
    ['PowerShell continuations', 'curl `\n  -X POST `\r\n  x', ['curl', '-X', 'POST', 'x']],
    ['nothing is expanded or split at shell operators', 'curl $HOME a;b|c&d *', ['curl', '$HOME', 'a;b|c&d', '*']],
    ["$'...' decodes its escapes", `curl $'{"a":"it\\'s"}\\n\\t\\x41\\u00e9\\101'`, ['curl', `{"a":"it's"}\n\tAéA`]],
    ['$ before a double quote is a plain character', 'curl $"x"', ['curl', '$x']],
    ['no words', '   ', []],
  ])('%s', (_, text, words) => {
    expect(tokenizeCurl(text)).toEqual(words);
  });
});

const row = (key: string, value: string) => ({ key, value, description: '', enabled: true });

/** The parts of a parsed request a case looks at. */
function shape(text: string) {
  const r = parseCurl(text);
  if (!r) return null;
  const body = r.body;
  return {
    method: r.method,
    url: r.url,
    params: r.params.map((p) => `${p.key}=${p.value}`),
    headers: r.headers.map((h) => `${h.key}: ${h.value}`),
    auth:
      r.auth.type === 'bearer'
        ? `bearer ${r.auth.bearer.token}`
        : r.auth.type === 'basic'
          ? `basic ${r.auth.basic.username}:${r.auth.basic.password}`
          : r.auth.type,
    body:
      body.mode === 'raw'
        ? `raw ${body.language} ${body.raw}`
        : body.mode === 'urlencoded'
          ? `urlencoded ${body.urlencoded.map((f) => `${f.key}=${f.value}`).join(' ')}`
          : body.mode === 'form-data'
            ? `form-data ${body.formData.map((f) => `${f.type}:${f.key}=${f.value}`).join(' ')}`
            : body.mode,
  };
}

describe('parseCurl', () => {
  it.each([
    ['no URL', 'curl -X POST', null],
    ['an empty URL', "curl --url ''", null],
    ['not curl', 'wget http://x', null],
    ['only the word', 'curl', null],
  ])('gives no request for %s', (_, text, want) => {
    expect(parseCurl(text)).toBe(want);
  });

  it.each([
    [
      'data and an encoded part make a URL-encoded POST',
      "curl https://api.test/s -d a=1 --data-urlencode 'q=hello world'",
      { method: 'POST', url: 'https://api.test/s', body: 'urlencoded a=1 q=hello world', headers: [], params: [] },
    ],
    [
      '-G moves them into the query, encoded, and keeps the encoded param',
      "curl -G https://api.test/s -d a=1 --data-urlencode 'q=hello world'",
      { method: 'GET', url: 'https://api.test/s?a=1&q=hello%20world', body: 'none', params: ['a=1', 'q=hello%20world'] },
    ],
    [
      '-G appends to a query that is there, and params stop at #',
      'curl --get "https://api.test/s?x=1#top" --data-urlencode b',
      { method: 'GET', url: 'https://api.test/s?x=1#top&b', params: ['x=1'] },
    ],
    [
      'encoded parts alone stay as written',
      "curl x.test --data-urlencode 'q=a%20b+c' --data-urlencode flag",
      { method: 'POST', url: 'x.test', body: 'urlencoded q=a%20b+c flag=' },
    ],
    [
      'a bearer header becomes the authorization',
      "curl https://a.test -H 'Authorization: Bearer abc' -H 'Accept: */*'",
      { auth: 'bearer abc', headers: ['Accept: */*'], method: 'GET' },
    ],
    ['-u without a colon is a user name with no password', 'curl https://a.test -u me', { auth: 'basic me:' }],
    ['--user splits at the first colon; the last one counts', 'curl https://a.test --user a:b --user=me:p:w', { auth: 'basic me:p:w' }],
    ['a bearer header wins over -u', "curl https://a.test -u me:pw -H 'authorization: bearer  t'", { auth: 'bearer t', headers: [] }],
    [
      'an authorization that is not bearer stays a header',
      "curl https://a.test -H 'Authorization: Token z'",
      { auth: 'none', headers: ['Authorization: Token z'] },
    ],
    [
      'form rows: a file row names the path, a multipart content type goes',
      "curl https://a.test -F 'f=@/tmp/x.png' -F 'n=v' -F '=skip' -F noeq -H 'Content-Type: multipart/form-data'",
      { method: 'POST', body: 'form-data file:f=/tmp/x.png text:n=v', headers: [] },
    ],
    ['--form-string with < stays text', "curl https://a.test --form-string 'n=<file'", { body: 'form-data text:n=<file' }],
    [
      'plain text data is a raw text body',
      "curl https://a.test -d 'plain text'",
      { method: 'POST', body: 'raw text plain text', headers: [] },
    ],
    ['a JSON object without a type is raw JSON', `curl https://a.test -d '{"a":1}'`, { body: 'raw json {"a":1}', headers: [] }],
    [
      'application/json is dropped for JSON',
      `curl https://a.test -H 'Content-Type: application/json' --data-raw '[1]'`,
      { body: 'raw json [1]', headers: [] },
    ],
    [
      'another JSON type is kept',
      `curl https://a.test -H 'Content-Type: application/vnd.api+json' -d 'x'`,
      { body: 'raw json x', headers: ['Content-Type: application/vnd.api+json'] },
    ],
    ['XML', `curl https://a.test -H 'content-type: application/xml' -d '<a/>'`, { body: 'raw xml <a/>', headers: [] }],
    [
      'HTML keeps its type',
      `curl https://a.test -H 'Content-Type: text/html' -d '<p>'`,
      { body: 'raw html <p>', headers: ['Content-Type: text/html'] },
    ],
    [
      'form-looking data is decoded, pluses as spaces, bad escapes kept',
      "curl https://a.test -d 'a=1+2&b=%41&c=%zz' --data-binary d=",
      { body: 'urlencoded a=1 2 b=A c=%zz d=' },
    ],
    [
      'a form content type makes any data URL-encoded and goes',
      "curl https://a.test -H 'Content-Type: application/x-www-form-urlencoded' -d 'just text'",
      { body: 'urlencoded just text=', headers: [] },
    ],
    ['data that only looks half like a form is raw', "curl https://a.test -d 'a=1&b'", { body: 'raw text a=1&b' }],
    ['-d @file is the text, never a file read', 'curl https://a.test -d @/etc/passwd', { method: 'POST', body: 'raw text @/etc/passwd' }],
    ['-X is upper-cased', 'curl -X patch https://a.test', { method: 'PATCH' }],
    ['a method outside the seven is GET', 'curl -X TRACE https://a.test -d x', { method: 'GET' }],
    ['-XPOST in one word is skipped', 'curl -XPOST https://a.test', { method: 'GET', url: 'https://a.test' }],
    [
      'flags are skipped, valued options consume their value',
      'curl -L -k -s -i --compressed -o out.txt -m 5 --connect-timeout 3 -w "%{http_code}" https://a.test extra',
      { method: 'GET', url: 'https://a.test', headers: [] },
    ],
    [
      'agent, referer and cookie become headers',
      "curl https://a.test -A 'Bot/1' --referer=https://r.test -b 'k=v'",
      { headers: ['User-Agent: Bot/1', 'Referer: https://r.test', 'Cookie: k=v'] },
    ],
    ['a header without a name or colon is ignored', "curl https://a.test -H ': x' -H 'nocolon' -H ' X-A :  b '", { headers: ['X-A: b'] }],
    ['--url sets the URL, the last one counts', 'curl --url a.test --url=b.test c.test', { url: 'b.test' }],
    ['a URL without a scheme is kept as given', 'curl localhost:8080/x?y', { url: 'localhost:8080/x?y', params: ['y='] }],
    ['curl.exe in any case', 'CURL.EXE https://a.test', { url: 'https://a.test' }],
    ['an option with no value at the end', 'curl https://a.test -H', { headers: [] }],
    [
      "curl's options that take a value take it before the URL too",
      'curl --retry 3 -m 5 --connect-timeout 2 -o out.txt -x http://proxy:3128 --max-redirs 4 -w x --cacert ca.pem https://a.test',
      { method: 'GET', url: 'https://a.test', headers: [] },
    ],
    ['a value option in its --name=value form', 'curl --retry=3 https://a.test', { url: 'https://a.test' }],
    [
      'one-letter flags written together, the last taking the next word',
      "curl -sSo out.txt -sH 'X-A: 1' -kL https://a.test",
      { url: 'https://a.test', headers: ['X-A: 1'] },
    ],
    [
      '-A and --user-agent before the URL',
      "curl -A 'Bot/1' --user-agent Bot/2 https://a.test",
      { url: 'https://a.test', headers: ['User-Agent: Bot/1', 'User-Agent: Bot/2'] },
    ],
    [
      '--json is a raw JSON body that asks for JSON',
      `curl https://a.test --json '{"a":1}'`,
      { method: 'POST', body: 'raw json {"a":1}', headers: ['Accept: application/json'] },
    ],
    [
      '--json pieces join as they are, -d pieces with &',
      `curl https://a.test --json '{"a":' --json '1}' -d 'x'`,
      { body: 'raw json {"a":1}&x' },
    ],
    [
      "--json keeps the user's own types",
      `curl https://a.test -H 'accept: text/plain' -H 'Content-Type: application/vnd.x+json' --json '[1]'`,
      { body: 'raw json [1]', headers: ['accept: text/plain', 'Content-Type: application/vnd.x+json'] },
    ],
    ['-I is HEAD', 'curl -I https://a.test', { method: 'HEAD', body: 'none' }],
    ['--head is HEAD, -X wins', 'curl --head https://a.test -X GET', { method: 'GET' }],
  ])('%s', (_, text, want) => {
    expect(shape(text)).toMatchObject(want);
  });

  it('builds whole rows and the default authorization of its type', () => {
    const r = parseCurl("curl https://a.test -H 'X-A: 1' -u u:p")!;
    expect(r.headers).toEqual([row('X-A', '1')]);
    expect(r.auth.type).toBe('basic');
    expect(r.auth.bearer).toEqual({ token: '' });
    expect(r.scripts).toEqual({ pre: '', test: '' });
  });

  it('names the tab after the URL without its scheme, cut to 60 characters', () => {
    const long = `https://api.test/${'x'.repeat(80)}`;
    expect(curlTabName(parseCurl(`curl ${long}`)!)).toBe(`api.test/${'x'.repeat(51)}`);
    expect(curlTabName(parseCurl('curl HTTP://a.test')!)).toBe('HTTP://a.test');
  });
});
