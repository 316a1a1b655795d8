import { defaultAuth } from '../../core/model/auth';
import { ClientRequest, newRequest } from '../../core/model/request';
import { DYNAMIC_VARIABLES, ResolvedVariable, buildVarMap, missingVariables } from './variables';

describe('buildVarMap', () => {
  const env = (key: string, value: string, secret = false): ResolvedVariable => ({ key, value, secret, source: 'environment' });
  const glob = (key: string, value: string): ResolvedVariable => ({ key, value, secret: false, source: 'global' });

  it('knows only the dynamic variables, with their hints, when nothing was resolved', () => {
    for (const resolved of [null, undefined, []]) {
      const map = buildVarMap(resolved);
      expect([...map.keys()]).toEqual(DYNAMIC_VARIABLES.map((d) => d.name));
      expect(map.get('$timestamp')).toEqual({ value: 'Unix time in seconds', secret: false, source: 'dynamic' });
    }
  });

  const cases: { name: string; resolved: ResolvedVariable[]; key: string; want: { value: string; source: string } }[] = [
    {
      name: 'environment after global',
      resolved: [glob('host', 'g'), env('host', 'e')],
      key: 'host',
      want: { value: 'e', source: 'environment' },
    },
    {
      name: 'environment before global',
      resolved: [env('host', 'e'), glob('host', 'g')],
      key: 'host',
      want: { value: 'e', source: 'environment' },
    },
    {
      name: 'later global of a name',
      resolved: [glob('host', 'g1'), glob('host', 'g2')],
      key: 'host',
      want: { value: 'g2', source: 'global' },
    },
    {
      name: 'later environment entry',
      resolved: [env('host', 'e1'), env('host', 'e2')],
      key: 'host',
      want: { value: 'e2', source: 'environment' },
    },
    {
      name: 'resolved $guid over the dynamic one',
      resolved: [glob('$guid', 'fixed')],
      key: '$guid',
      want: { value: 'fixed', source: 'global' },
    },
  ];
  for (const c of cases) {
    it(`rule: ${c.name}`, () => {
      expect(buildVarMap(c.resolved).get(c.key)).toMatchObject(c.want);
    });
  }

  it('keeps the secret flag', () => {
    expect(buildVarMap([env('token', 'abc', true)]).get('token')).toEqual({ value: 'abc', secret: true, source: 'environment' });
  });
});

describe('missingVariables', () => {
  const vars = buildVarMap([{ key: 'known', value: '1', secret: false, source: 'global' }]);
  const request = (patch: (r: ClientRequest) => void): ClientRequest => {
    const r = newRequest();
    patch(r);
    return r;
  };
  const row = (key: string, value: string, enabled = true) => ({ key, value, description: '{{inDescription}}', enabled });

  const cases: { name: string; request: ClientRequest; want: string[] }[] = [
    {
      name: 'url, each name once, in order',
      request: request((r) => (r.url = '{{b}}/{{known}}/{{a}}/{{b}}?q={{$timestamp}}')),
      want: ['b', 'a'],
    },
    { name: 'a name that is one space', request: request((r) => (r.url = '{{ }}')), want: [' '] },
    {
      name: 'enabled headers only, keys and values',
      request: request((r) => (r.headers = [row('{{hk}}', '{{hv}}'), row('{{off}}', '{{off2}}', false)])),
      want: ['hk', 'hv'],
    },
    { name: 'params are not scanned apart from the url', request: request((r) => (r.params = [row('{{p}}', '')])), want: [] },
    {
      name: 'the current auth type only',
      request: request((r) => {
        r.auth = defaultAuth('bearer');
        r.auth.bearer.token = '{{token}}';
        r.auth.basic.password = '{{unused}}';
      }),
      want: ['token'],
    },
    {
      name: 'inherit contributes nothing',
      request: request((r) => (r.auth.bearer.token = '{{token}}')),
      want: [],
    },
    {
      name: 'jwt payload default uses a dynamic variable',
      request: request((r) => (r.auth = defaultAuth('jwt'))),
      want: [],
    },
    {
      name: 'signature placeholders never missing, outputs scanned enabled or not',
      request: request((r) => {
        r.auth = defaultAuth('signature');
        r.auth.signature.secret = '{{key}}';
        r.auth.signature.outputs.push({ key: 'X-{{hdr}}', value: '{{nonce}}{{other}}', enabled: false });
      }),
      want: ['key', 'hdr', 'other'],
    },
    {
      name: 'signature placeholder names count as missing outside the signature type',
      request: request((r) => (r.url = '{{path}}')),
      want: ['path'],
    },
    {
      name: 'raw body in raw mode',
      request: request((r) => {
        r.body.mode = 'raw';
        r.body.raw = '{"a": "{{rawVar}}"}';
        r.body.urlencoded = [row('{{kept}}', '')];
      }),
      want: ['rawVar'],
    },
    {
      name: 'raw text of another mode is not scanned',
      request: request((r) => {
        r.body.mode = 'none';
        r.body.raw = '{{rawVar}}';
      }),
      want: [],
    },
    {
      name: 'enabled urlencoded rows',
      request: request((r) => {
        r.body.mode = 'urlencoded';
        r.body.urlencoded = [row('{{uk}}', '{{uv}}'), row('{{ux}}', '', false)];
      }),
      want: ['uk', 'uv'],
    },
    {
      name: 'enabled form-data rows',
      request: request((r) => {
        r.body.mode = 'form-data';
        r.body.formData = [{ ...row('{{fk}}', 'a.png'), type: 'file' }, row('{{fx}}', '', false)];
      }),
      want: ['fk'],
    },
    {
      name: 'graphql query then variables',
      request: request((r) => {
        r.body.mode = 'graphql';
        r.body.graphql = { query: '{ user(id: "{{id}}") }', variables: '{"t": "{{t}}"}' };
      }),
      want: ['id', 't'],
    },
    {
      name: 'binary body contributes nothing',
      request: request((r) => {
        r.body.mode = 'binary';
        r.body.raw = '{{rawVar}}';
      }),
      want: [],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(missingVariables(c.request, vars)).toEqual(c.want);
    });
  }

  it('reports nothing before the environments have loaded', () => {
    expect(
      missingVariables(
        request((r) => (r.url = '{{a}}')),
        null,
      ),
    ).toEqual([]);
  });

  it('reads a partial stored request without failing', () => {
    const partial = { method: 'GET', url: '{{u}}', auth: { type: 'bearer' } } as unknown as ClientRequest;
    expect(missingVariables(partial, vars)).toEqual(['u']);
  });
});
