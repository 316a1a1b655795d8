import { fromPostmanEnvironment, readEnvironmentFile } from '../environments/environment-file';
import { importKind } from './import-kind';

/** The kind with the part a case looks at. */
function kind(text: string) {
  const found = importKind(text);
  switch (found.kind) {
    case 'curl':
      return `curl ${found.request.method} ${found.tabName}`;
    case 'yaml':
      return `yaml ${found.text}`;
    case 'environment':
      return `environment ${found.environment.name} ${found.environment.variables.length}`;
    case 'data':
      return `data ${JSON.stringify(found.data)}`;
    case 'refused':
      return found.message;
  }
}

describe('deciding what an import is', () => {
  it.each([
    ['a cURL command', '  curl -d x https://api.test/a  ', 'curl POST api.test/a'],
    ['curl.exe over lines', 'CURL.exe ^\n http://a.test', 'curl GET a.test'],
    ['cURL without a URL', 'curl -X POST', 'Could not read that cURL command. Check that it has a URL.'],
    ['the word curl alone', 'curl', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['curl joined to more text', 'curlhttp://a.test', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['OpenAPI YAML, trimmed', '\n openapi: 3.0.0\ninfo: {title: x}\n', 'yaml openapi: 3.0.0\ninfo: {title: x}'],
    ['Swagger YAML with the key further down', '# api\n  swagger : "2.0"', 'yaml # api\n  swagger : "2.0"'],
    ['YAML of another kind', 'name: x\nitems: []', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['upper-case OpenAPI key', 'OpenAPI: 3.0.0', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['an environment file', '{"name":"Dev","values":[{"key":"a","value":"1"}]}', 'environment Dev 1'],
    ['an environment list under variable', '{"variable":[]}', 'environment Imported environment 0'],
    ['values with info is a collection', '{"info":{"name":"C"},"values":[]}', 'data {"info":{"name":"C"},"values":[]}'],
    ['a backup', '{"format":"velmora-backup","values":[]}', 'data {"format":"velmora-backup","values":[]}'],
    ['other JSON goes to the backend', '{"openapi":"3.0.0"}', 'data {"openapi":"3.0.0"}'],
    ['a list goes to the backend', '[1]', 'data [1]'],
    ['a bare number', '5', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['null', 'null', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
    ['a JSON text', '"openapi: 3"', 'Paste a cURL command, valid JSON, or an OpenAPI YAML file.'],
  ])('%s', (_, text, want) => {
    expect(kind(text)).toBe(want);
  });
});

describe('fromPostmanEnvironment', () => {
  it('reads every row rule', () => {
    expect(
      fromPostmanEnvironment({
        name: '  Sandbox  ',
        values: [
          { key: 'a', value: 'x', type: 'secret', enabled: true, description: 'note' },
          { key: 'n', value: 5, enabled: false },
          { key: 'b', value: true, disabled: true, description: 7 },
          { key: 'z', value: null, type: 'any' },
          { key: 'm' },
          { key: 3, value: 'dropped' },
          'dropped',
          null,
        ],
      }),
    ).toEqual({
      name: 'Sandbox',
      variables: [
        { key: 'a', value: 'x', type: 'secret', enabled: true, description: 'note' },
        { key: 'n', value: '5', type: 'default', enabled: false, description: '' },
        { key: 'b', value: 'true', type: 'default', enabled: false, description: '' },
        { key: 'z', value: '', type: 'default', enabled: true, description: '' },
        { key: 'm', value: '', type: 'default', enabled: true, description: '' },
      ],
    });
  });

  it.each([
    ['a blank name', { name: '   ', values: [] }, 'Imported environment'],
    ['a name that is not text', { name: 7, values: [] }, 'Imported environment'],
    ['a long name', { name: 'n'.repeat(130), values: [] }, 'n'.repeat(100)],
  ])('names %s', (_, value, name) => {
    expect(fromPostmanEnvironment(value)?.name).toBe(name);
  });

  it.each([
    ['a list', [{ values: [] }]],
    ['no variable list', { name: 'x', values: {} }],
    ['a text', 'x'],
    ['null', null],
  ])('reads nothing from %s', (_, value) => {
    expect(fromPostmanEnvironment(value)).toBeNull();
  });

  it('prefers values over variable', () => {
    expect(fromPostmanEnvironment({ values: [{ key: 'a' }], variable: [{ key: 'b' }] })?.variables.map((v) => v.key)).toEqual(['a']);
  });
});

describe('an environment file chosen in the environments dialog', () => {
  it.each([
    ['an exported environment', '{"name":"Live","values":[{"key":"a","value":"1","type":"secret","enabled":true}]}', 'Live 1'],
    ['text that is not JSON', 'name: Live', null],
    ['a collection file', '{"info":{"name":"C"},"item":[]}', null],
    ['a list', '[]', null],
  ])('%s', (_, text, want) => {
    const env = readEnvironmentFile(text);
    expect(env ? `${env.name} ${env.variables.length}` : null).toBe(want);
  });
});
