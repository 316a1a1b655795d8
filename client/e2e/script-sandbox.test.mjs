// The pm interface in the real sandbox worker, run by the real script runner in headless
// Chromium: variables and their scopes, environment and globals writes, iteration data, the
// request and response objects, tests, the assertion chain, the next request, the console
// and its limits, and script errors.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openRunnerPage, runPhase, scriptContext, startClientServer } from './sandbox-page.mjs';

const JSON_BODY = '{"bill_no":"B-7","items":[{"id":1}],"empty":null}';
const RESPONSE = {
  code: 201,
  status: 'Created',
  headers: [
    { key: 'Content-Type', value: 'application/json; charset=utf-8' },
    { key: 'X-Count', value: '3' },
  ],
  body: JSON_BODY,
  time: 87,
  size: 512,
};

const log = (text, script = 'Pre-request', level = 'log') => ({ level, text, script });
const test = (name, error = null, script = 'Pre-request') => ({ name, passed: error === null, error, script });

describe('the pm interface in the sandbox worker', () => {
  let server;
  let browser;
  let page;
  const run = (codes, overrides) => runPhase(page, scriptContext(codes, overrides));

  before(async () => {
    server = await startClientServer();
    ({ browser, page } = await openRunnerPage(`${server.origin}/favicon.svg`));
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  it('resolves names local first, then iteration data, environment and globals', async () => {
    const result = await run(
      `console.log([pm.variables.get('a'), pm.variables.get('b'), pm.variables.get('c'), pm.variables.get('d'), String(pm.variables.get('zz'))].join(' '));
       console.log(JSON.stringify(pm.variables.toObject()));
       console.log(pm.variables.has('d'), pm.variables.has('zz'), pm.collectionVariables === pm.variables);`,
      {
        local: { a: 'local' },
        iterationData: { a: 'data', b: 'data' },
        environment: { a: 'env', b: 'env', c: 'env' },
        globals: { a: 'g', b: 'g', c: 'g', d: 'g' },
      },
    );
    assert.deepEqual(result.logs, [
      log('local data env g undefined'),
      log('{"a":"local","b":"data","c":"env","d":"g"}'),
      log('true false true'),
    ]);
    assert.deepEqual(result.errors, []);
  });

  it('keeps set values as texts in the local scope and replaces known names only', async () => {
    const result = await run(`
      pm.variables.set('id', 42); pm.variables.set('obj', { x: 1 }); pm.variables.set('gone', 'x');
      pm.variables.unset('gone'); pm.variables.unset('token');
      console.log(pm.variables.replaceIn('{{host}}/{{ id }}/{{missing}}/{{obj}}'));
      console.log(pm.environment.replaceIn('{{id}}'), pm.globals.replaceIn('{{region}}'), pm.variables.get('token'));`);
    assert.deepEqual(result.local, { id: '42', obj: '{"x":1}' });
    assert.deepEqual(result.logs, [log('api.test:8443/42/{{missing}}/{"x":1}'), log('42 eu env-token')]);
    assert.deepEqual(result.writes, []);
  });

  it('records environment and globals writes as texts, in order', async () => {
    const result = await run(`
      pm.environment.set('token', 42); pm.environment.unset('old');
      pm.globals.set('flag', true); pm.globals.unset('region');
      const copy = pm.environment.toObject(); copy.token = 'changed';
      console.log(pm.environment.get('token'), pm.environment.has('old'), pm.globals.has('region'), pm.environment.name);`);
    assert.deepEqual(result.writes, [
      { scope: 'environment', key: 'token', value: '42' },
      { scope: 'environment', key: 'old', value: null },
      { scope: 'globals', key: 'flag', value: 'true' },
      { scope: 'globals', key: 'region', value: null },
    ]);
    assert.deepEqual(result.logs, [log('42 false false Staging')]);
  });

  for (const environmentId of [null, 0]) {
    it(`with environment id ${environmentId} keeps environment values for this send only`, async () => {
      const result = await run(
        `pm.environment.set('token', 42); pm.environment.unset('token'); pm.globals.unset('region');
         console.log(pm.variables.get('token'), JSON.stringify(pm.environment.toObject()), String(pm.environment.name));`,
        { environmentId, environmentName: null, environment: {} },
      );
      assert.deepEqual(result.local, { token: '42' });
      assert.deepEqual(result.writes, [{ scope: 'globals', key: 'region', value: null }]);
      assert.deepEqual(result.logs, [
        log('No environment is selected, so "token" is kept for this send only.', 'Pre-request', 'warn'),
        log('42 {} null'),
      ]);
    });
  }

  it('reads iteration data and the run information', async () => {
    const code = `console.log(JSON.stringify(pm.info));
      console.log(pm.iterationData.get('user'), pm.iterationData.has('nope'), JSON.stringify(pm.iterationData.toObject()), typeof pm.iterationData.set);`;
    const runnerRun = await run(code, { iterationData: { user: 'ada' }, iteration: 2, iterationCount: 3 });
    assert.deepEqual(runnerRun.logs, [
      log('{"eventName":"prerequest","requestName":"List bills","iteration":2,"iterationCount":3}'),
      log('ada false {"user":"ada"} undefined'),
    ]);
    const workbenchRun = await run(code, { phase: 'test', response: RESPONSE });
    assert.equal(workbenchRun.logs[0].text, '{"eventName":"test","requestName":"List bills","iteration":0,"iterationCount":1}');
  });

  it('changes the method upper-cased and the URL as text, and reads host and path after replacement', async () => {
    const result = await run(`
      pm.request.method = 'post';
      console.log(pm.request.method, pm.request.name, pm.request.url.toString(), pm.request.url.getHost(), pm.request.url.getPath());
      pm.request.url = 'not a url';
      console.log(String(pm.request.url), '[' + pm.request.url.getHost() + ']', '[' + pm.request.url.getPath() + ']');`);
    assert.deepEqual(result.logs, [log('POST List bills https://{{host}}/bills?page=1 api.test:8443 /bills'), log('not a url [] []')]);
    assert.equal(result.request.method, 'POST');
    assert.equal(result.request.url, 'not a url');
  });

  it('lists headers without regard to case, live rows only, and changes the request rows', async () => {
    const result = await run(`
      const h = pm.request.headers;
      console.log(String(h.get('X-Trace')), h.has('x-trace'));
      h.upsert({ key: 'x-trace', value: 7 });
      h.add({ key: 'X-Id', value: 1 });
      h.upsert({ key: 'X-New', value: 'n' });
      console.log(h.get('ACCEPT'), h.get('x-trace'), h.has('x-id'), JSON.stringify(h.toObject()));
      h.remove('accept');
      const seen = []; h.each((row) => seen.push(row.key + '=' + row.value));
      console.log(seen.join(','), JSON.stringify(h.all()));`);
    assert.deepEqual(result.logs, [
      log('undefined false'),
      log('application/json 7 true {"Accept":"application/json","X-Trace":"7","X-Id":"1","X-New":"n"}'),
      log('X-Trace=7,X-Id=1,X-New=n [{"key":"X-Trace","value":"7"},{"key":"X-Id","value":"1"},{"key":"X-New","value":"n"}]'),
    ]);
    assert.deepEqual(result.request.headers, [
      { key: 'X-Trace', value: '7', description: '', enabled: true },
      { key: 'X-Id', value: '1', description: '', enabled: true },
      { key: 'X-New', value: 'n', description: '', enabled: true },
    ]);
  });

  const bodies = [
    {
      name: 'update on a body without content makes it raw',
      mode: 'none',
      code: 'pm.request.body.update({ raw: { a: 1 } })',
      want: { mode: 'raw', raw: '{"a":1}' },
    },
    {
      name: 'update keeps a form mode',
      mode: 'urlencoded',
      code: "pm.request.body.update('x=1')",
      want: { mode: 'urlencoded', raw: 'x=1' },
    },
    { name: 'update turns other values into text', mode: 'raw', code: 'pm.request.body.update(7)', want: { mode: 'raw', raw: '7' } },
    { name: 'setting raw keeps the mode', mode: 'form-data', code: 'pm.request.body.raw = 5', want: { mode: 'form-data', raw: '5' } },
  ];
  for (const c of bodies) {
    it(`body: ${c.name}`, async () => {
      const base = scriptContext('');
      const request = { ...base.request, body: { ...base.request.body, mode: c.mode } };
      const result = await run(`${c.code}; console.log(pm.request.body.mode, pm.request.body.raw)`, { request });
      assert.deepEqual(result.logs, [log(`${c.want.mode} ${c.want.raw}`)]);
      assert.deepEqual(result.request.body, { ...request.body, ...c.want });
    });
  }

  it('gives a request without a body the mode none and empty text', async () => {
    const result = await run('console.log(pm.request.body.mode, JSON.stringify(pm.request.body.raw))', {
      request: { method: 'GET', url: '' },
    });
    assert.deepEqual(result.logs, [log('none ""')]);
  });

  it('reads and checks the response in the post-response phase', async () => {
    const result = await run(
      `const r = pm.response;
       console.log(r.code, r.status, r.responseTime, r.responseSize, r.headers.get('content-type'), r.text().length);
       console.log(r.json() === r.json(), r.json().bill_no, responseBody === r.text(), JSON.stringify(responseCode));
       const checks = {
         status201: () => r.to.have.status(201),
         statusText: () => r.to.have.status('Created'),
         status200: () => r.to.have.status(200),
         statusOK: () => r.to.have.status('OK'),
         header: () => r.to.have.header('x-count'),
         headerValue: () => r.to.have.header('X-Count', 3),
         headerMissing: () => r.to.have.header('ETag'),
         headerWrong: () => r.to.have.header('X-Count', '4'),
         jsonBody: () => r.to.have.jsonBody('items.0.id'),
         jsonBodyNull: () => r.to.have.jsonBody('empty'),
         jsonBodyMissing: () => r.to.have.jsonBody('items.0.name'),
         ok: () => r.to.be.ok,
         success: () => r.to.be.success,
         json: () => r.to.be.json,
       };
       for (const [name, fn] of Object.entries(checks)) pm.test(name, fn);`,
      { phase: 'test', response: RESPONSE },
    );
    const s = 'Post-response';
    assert.deepEqual(result.logs, [
      log(`201 Created 87 512 application/json; charset=utf-8 ${JSON_BODY.length}`, s),
      log('true B-7 true {"code":201,"name":"Created"}', s),
    ]);
    assert.deepEqual(result.tests, [
      test('status201', null, s),
      test('statusText', null, s),
      test('status200', 'expected response to have status 200 but got 201', s),
      test('statusOK', 'expected response to have status OK but got 201', s),
      test('header', null, s),
      test('headerValue', null, s),
      test('headerMissing', 'expected response to have header ETag', s),
      test('headerWrong', 'expected header X-Count to be 4 but got 3', s),
      test('jsonBody', null, s),
      test('jsonBodyNull', null, s),
      test('jsonBodyMissing', 'expected JSON body to have items.0.name', s),
      test('ok', null, s),
      test('success', null, s),
      test('json', null, s),
    ]);
  });

  it('fails the response checks of an error response and of a body that is not text', async () => {
    const checks = `pm.test('ok', () => pm.response.to.be.ok);
      pm.test('json', () => pm.response.to.be.json);
      console.log(JSON.stringify(pm.response.text()), String(responseBody));`;
    const notFound = await run(checks, { phase: 'test', response: { ...RESPONSE, code: 404, status: 'Not Found', body: 'not json' } });
    assert.deepEqual(notFound.tests[0], test('ok', 'expected a 2xx response but got 404', 'Post-response'));
    assert.equal(notFound.tests[1].passed, false);
    assert.match(notFound.tests[1].error, /JSON/);
    const binary = await run(checks, { phase: 'test', response: { ...RESPONSE, body: null } });
    assert.deepEqual(binary.logs, [log('"" null', 'Post-response')]);
    assert.equal(binary.tests[1].passed, false);
  });

  it('has no response in the pre-request phase', async () => {
    const result = await run('console.log(typeof pm.response, typeof responseBody, typeof responseCode)', { response: RESPONSE });
    assert.deepEqual(result.logs, [log('undefined undefined undefined')]);
  });

  it('records tests at once, asynchronous ones as they settle, then the tests object, before the next script', async () => {
    const result = await run([
      `pm.test('sync pass', () => {});
       pm.test('sync fail', () => { throw new TypeError('nope'); });
       pm.test('thrown text', () => { throw 'plain'; });
       pm.test('async pass', () => new Promise((done) => setTimeout(done, 40)));
       pm.test('async fail', () => new Promise((_, fail) => setTimeout(() => fail(new Error('late no')), 10)));
       pm.test('thenable', () => ({ then(done) { done(); } }));
       pm.test.skip('later');
       pm.test(12, () => {});
       tests.ok = false;
       tests['has space'] = 1;`,
      `pm.test('second script', () => {});`,
    ]);
    const first = 'Collection pre-request';
    assert.deepEqual(result.tests, [
      test('sync pass', null, first),
      test('sync fail', 'nope', first),
      test('thrown text', 'plain', first),
      test('thenable', null, first),
      test('later (skipped)', null, first),
      test('12', null, first),
      test('async fail', 'late no', first),
      test('async pass', null, first),
      test('ok', 'tests["ok"] was false', first),
      test('has space', null, first),
      test('second script', null, 'Pre-request'),
    ]);
  });

  it('checks values with the assertion chain and its exact messages', async () => {
    const cases = [
      ['pm.expect(5).not.to.be.above(3)', 'expected 5 not to be above 3'],
      ["pm.expect('a').to.be.a('String')", null],
      ['pm.expect([1, 2]).to.include(2)', null],
      ['pm.expect({ a: 1, b: 2 }).to.include({ a: 1 })', null],
      ['pm.expect([1]).to.have.length(2)', 'expected [1] to have length 2 but got 1'],
      ['pm.expect(1).to.equal(1)', null],
      ['pm.expect({ a: 1 }).to.equal({ a: 1 })', 'expected {"a":1} to equal {"a":1}'],
      ['pm.expect({ a: 1 }).to.deep.equal({ a: 1 })', null],
      ['pm.expect({ a: 1 }).to.eql({ a: 2 })', 'expected {"a":1} to deeply equal {"a":2}'],
      ["pm.expect('x').not.to.equal('x')", "expected 'x' not to equal 'x'"],
      ['pm.expect(1).not.not.equals(1)', null],
      ['pm.expect(2).to.be.below(1)', 'expected 2 to be below 1'],
      ['pm.expect(2).to.be.lessThan(3)', null],
      ['pm.expect(4).to.be.greaterThan(3).and.lt(5)', null],
      ['pm.expect(2).to.be.at.least(3)', 'expected 2 to be at least 3'],
      ['pm.expect(3).not.to.be.gte(2)', 'expected 3 to be below 2'],
      ['pm.expect(4).to.be.at.most(3)', 'expected 4 to be at most 3'],
      ['pm.expect(2).not.to.be.lte(3)', 'expected 2 to be above 3'],
      ['pm.expect(5).to.be.within(1, 4)', 'expected 5 to be within 1..4'],
      ['pm.expect(2).not.to.be.within(1, 4)', 'expected 2 not to be within 1..4'],
      ["pm.expect([]).to.be.an('array')", null],
      ["pm.expect(null).to.be.a('null')", null],
      ["pm.expect({}).to.be.an('Array')", 'expected {} to be a array'],
      ["pm.expect(1).not.to.be.a('number')", 'expected 1 not to be a number'],
      ["pm.expect(undefined).to.be.an('undefined')", null],
      ["pm.expect('hello').to.contain('ell')", null],
      ['pm.expect([{ id: 1 }]).to.deep.include({ id: 1 })', null],
      ['pm.expect(5).to.include(5)', 'expected 5 to include 5'],
      ['pm.expect({ a: 1 }).to.includes({ a: 2 })', 'expected {"a":1} to include {"a":2}'],
      ['pm.expect([1]).not.to.contains(1)', 'expected [1] not to include 1'],
      ["pm.expect({ bill_no: 'B-7' }).to.have.property('bill_no')", null],
      ["pm.expect({}).to.have.property('x')", 'expected {} to have property x'],
      ["pm.expect({ a: { b: 1 } }).to.have.property('a', { b: 1 })", null],
      ["pm.expect({ a: 1 }).to.have.property('a', 2)", 'expected {"a":1} to have property a of 2'],
      ["pm.expect('abc').to.have.property('length')", null],
      ["pm.expect(null).to.have.property('a')", 'expected null to have property a'],
      ["pm.expect({ a: 1, b: 2 }).to.have.keys('a', ['b'])", null],
      ["pm.expect({ a: 1 }).to.have.key('a', 'c')", 'expected {"a":1} to have keys a, c'],
      ["pm.expect('abc').to.have.lengthOf(3)", null],
      ['pm.expect(null).to.have.lengthOf(1)', 'expected null to have length 1 but got null'],
      ['pm.expect([1, 2]).not.to.have.length(2)', 'expected [1,2] not to have length 2'],
      ["pm.expect('B-7').to.match(/^B-\\d$/)", null],
      ["pm.expect('x').to.match(/y/gi)", "expected 'x' to match /y/gi"],
      ['pm.expect(42).to.match(/^4/)', null],
      ['pm.expect(2).to.be.oneOf([1, 2])', null],
      ['pm.expect({ a: 1 }).to.be.oneOf([{ a: 1 }])', null],
      ['pm.expect(3).to.be.oneOf([1, 2])', 'expected 3 to be one of [1,2]'],
      ['pm.expect(true).to.be.true', null],
      ['pm.expect(1).to.be.true', 'expected 1 to be true'],
      ['pm.expect(false).to.be.false', null],
      ['pm.expect(0).to.be.ok', 'expected 0 to be truthy'],
      ['pm.expect(null).to.exist', 'expected null to be present'],
      ['pm.expect(undefined).to.not.exist', null],
      ['pm.expect(null).to.be.null', null],
      ['pm.expect(undefined).not.to.be.undefined', 'expected undefined not to be undefined'],
      ["pm.expect('').to.be.empty", null],
      ['pm.expect({}).to.be.empty', null],
      ['pm.expect([1]).to.be.empty', 'expected [1] to be empty'],
      ['pm.expect(0).to.be.empty', 'expected 0 to be empty'],
      ['pm.expect(() => 1).to.be.true', 'expected undefined to be true'],
      ['pm.expect(1).to.be.been.is.that.which.and.has.have.with.at.of.same.does.equal(1)', null],
      ["pm.expect([1, 2]).to.be.an('array').that.includes(2).and.has.lengthOf(2)", null],
      ["if (typeof pm.expect(1) !== 'object') throw new Error('the chain is a function')", null],
    ];
    const code = cases.map(([expr]) => `pm.test(${JSON.stringify(expr)}, () => { ${expr}; });`).join('\n');
    const result = await run(code);
    assert.deepEqual(result.errors, []);
    assert.deepEqual(
      result.tests,
      cases.map(([expr, error]) => test(expr, error)),
    );
  });

  const nextRequests = [
    { name: 'never called', codes: ['pm.variables.set("a", 1)'], want: {} },
    { name: 'null from postman', codes: ['postman.setNextRequest(null)'], want: { nextRequest: null } },
    {
      name: 'the last call',
      codes: ["pm.execution.setNextRequest('Login'); pm.execution.setNextRequest('Logout')"],
      want: { nextRequest: 'Logout' },
    },
    { name: 'the last script', codes: ["postman.setNextRequest('A')", 'pm.execution.setNextRequest(null)'], want: { nextRequest: null } },
  ];
  for (const c of nextRequests) {
    it(`names the next request: ${c.name}`, async () => {
      const result = await run(c.codes);
      assert.equal('nextRequest' in result, 'nextRequest' in c.want);
      if ('nextRequest' in c.want) assert.equal(result.nextRequest, c.want.nextRequest);
      assert.equal(result.skip, false);
    });
  }

  it('asks to skip the send', async () => {
    const result = await run(
      "if (!pm.environment.get('missing')) { console.warn('No token yet: run Login first.'); pm.execution.skipRequest(); }",
    );
    assert.equal(result.skip, true);
    assert.deepEqual(result.logs, [log('No token yet: run Login first.', 'Pre-request', 'warn')]);
  });

  it('logs each console level, texts as they are and other values as indented JSON', async () => {
    const result = await run(`
      console.log('text', 5, { a: [1] }, undefined, null);
      console.info('i'); console.warn('w'); console.error('e'); console.debug('d');
      const cyclic = {}; cyclic.self = cyclic; console.log(cyclic);
      console.log('x'.repeat(30000));`);
    assert.deepEqual(result.logs.slice(0, 6), [
      log('text 5 {\n  "a": [\n    1\n  ]\n} undefined null'),
      log('i', 'Pre-request', 'info'),
      log('w', 'Pre-request', 'warn'),
      log('e', 'Pre-request', 'error'),
      log('d'),
      log('[object Object]'),
    ]);
    assert.equal(result.logs[6].text, 'x'.repeat(20000));
  });

  it('keeps 500 log entries per run, across its scripts', async () => {
    const result = await run([
      'for (let i = 0; i < 400; i++) console.log(i)',
      'for (let i = 0; i < 101; i++) console.log("b" + i); pm.variables.set("ran", "yes")',
    ]);
    assert.equal(result.logs.length, 500);
    assert.deepEqual(result.logs.at(-1), log('b99'));
    assert.deepEqual(result.local, { ran: 'yes' });
  });

  it('turns each failing script into one error and runs the next', async () => {
    const codes = [
      'throw "boom"',
      'this is not javascript',
      'pm.expect(1).to.equal(2)',
      "pm.sendRequest('https://api.test/')",
      "fetch('https://api.test/')",
      'null.x',
      "console.log('still runs')",
    ];
    const result = await runPhase(page, scriptContext('', { scripts: codes.map((code, i) => ({ label: `S${i}`, code })) }));
    const messages = result.errors.map((e) => `${e.script} ${e.message}`);
    assert.deepEqual(
      messages.filter((m) => !/^S[15] /.test(m)),
      [
        'S0 Error: boom',
        'S2 Error: expected 1 to equal 2',
        'S3 Error: pm.sendRequest is not available yet. Use the Collection Runner to chain requests.',
        'S4 Error: Network access is not available in scripts.',
      ],
    );
    assert.match(messages[1], /^S1 SyntaxError: /);
    assert.match(messages[5], /^S5 TypeError: /);
    assert.deepEqual(result.logs, [log('still runs', 'S6')]);
  });
});
