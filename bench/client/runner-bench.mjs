#!/usr/bin/env node
// The collection runner over N requests (no scripts) to a loopback target, through the real
// page, states and cloud route against the real backend stand-in, beside N bare sends of the
// same saved requests: request_send posted one after another from the same page with the
// same payload and nothing else. Both in headless Chromium; run it inside a network
// namespace of its own (the stand-in takes the local build's fixed ports). With --check it
// starts the stack and the target, makes the person, workspace and collection with one request,
// and stops before the first round.
//
//   node bench/client/runner-bench.mjs [--check] [requests=500] [rounds=3]
import { writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { startStack } from '../../client/e2e/harness.mjs';
import { newPerson, post, signInAs } from '../../client/e2e/people.mjs';
import { benchArgs, setUpDone } from './bench-args.mjs';

const {
  check,
  values: { requests: asked, rounds },
} = benchArgs([
  { name: 'requests', fallback: 500 },
  { name: 'rounds', fallback: 3 },
]);
const count = check ? 1 : asked;

const target = createServer((req, res) => {
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.end(`{"path":${JSON.stringify(req.url)}}`);
});
await new Promise((done) => target.listen(0, '127.0.0.1', done));
const base = `http://127.0.0.1:${target.address().port}`;

const stack = await startStack().catch((e) => {
  target.close();
  throw e;
});
try {
  const ada = await newPerson(stack, { name: 'Bench Ada', email: 'bench@example.com' });
  const { data: ws } = await post('workspace_store', { name: 'Bench', description: '' }, ada.token);
  const { data: coll } = await post('collection_store', { workspace_id: ws.id, name: 'Bench run' }, ada.token);
  const requests = [];
  for (let i = 0; i < count; i++) {
    const request = {
      method: 'GET',
      url: `${base}/items/${i}?q=${i}`,
      params: [{ key: 'q', value: String(i), description: '', enabled: true }],
      headers: [{ key: 'Accept', value: 'application/json', description: '', enabled: true }],
      auth: { type: 'none' },
      body: { mode: 'none', raw: '', language: 'json', formData: [], urlencoded: [], graphql: { query: '', variables: '' } },
      scripts: { pre: '', test: '' },
    };
    const { data } = await post('collection_item_store', { collection_id: coll.id, parent_id: null, type: 'request', name: `Item ${i}`, request }, ada.token);
    requests.push({ id: data.id, request });
  }

  const page = await signInAs(stack, stack.context, ada);
  page.setDefaultTimeout(600_000);
  await page.goto(`${stack.clientOrigin}/w/${ws.id}`);
  await page.getByRole('treeitem').filter({ hasText: 'Bench run' }).waitFor();
  if (check) {
    setUpDone();
  } else {
    // With `details`, each send is preceded by the saved item's details, as the runner loads them.
    const bare = async (details = false) =>
      page.evaluate(
        async ({ token, workspaceId, requests, details }) => {
          const started = performance.now();
          for (const { id, request } of requests) {
            if (details) {
              const item = await fetch('http://127.0.0.1:8000/api/collection_item_data', {
                method: 'POST',
                headers: { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: `Bearer ${token}` },
                body: JSON.stringify({ id }),
              });
              if (!item.ok) throw new Error(`details failed: ${item.status}`);
              await item.json();
            }
            const reply = await fetch('http://127.0.0.1:8000/api/request_send', {
              method: 'POST',
              headers: { 'Content-Type': 'application/json', Accept: 'application/json', Authorization: `Bearer ${token}` },
              body: JSON.stringify({ workspace_id: workspaceId, item_id: id, request, variables: {}, environment_id: null }),
            });
            const body = await reply.json();
            if (!reply.ok || !body.data.response) throw new Error(`send failed: ${reply.status} ${JSON.stringify(body.data?.error ?? body.message)}`);
          }
          return performance.now() - started;
        },
        { token: ada.token, workspaceId: ws.id, requests, details },
      );

    // The backend actions one runner round posts, by name.
    const actions = new Map();
    let counting = false;
    page.on('request', (r) => {
      const m = counting && r.url().match(/\/api\/(\w+)$/);
      if (m) actions.set(m[1], (actions.get(m[1]) ?? 0) + 1);
    });
    const runner = async () => {
      await page.getByRole('treeitem').filter({ hasText: 'Bench run' }).click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Run collection', exact: true }).click();
      const dialog = page.getByRole('dialog', { name: 'Bench run' });
      const button = dialog.getByRole('button', { name: `Run ${count} requests` });
      await button.waitFor();
      // Timed in the page: the click, to the moment the finished run offers its export. The
      // wait is a cheap query every 50 ms, not a locator, whose role queries over the growing
      // list would cost the page more than the run itself.
      actions.clear();
      counting = true;
      await button.click();
      const started = await page.evaluate(() => performance.now());
      const ended = await page.evaluate(
        () =>
          new Promise((done) => {
            const check = () => (document.querySelector('.rn-export') ? done(performance.now()) : setTimeout(check, 50));
            check();
          }),
      );
      counting = false;
      const sent = await dialog.locator('.rn-counts span').first().textContent();
      if (sent.trim() !== `${count} sent`) throw new Error(`the runner reports "${sent}"`);
      const errors = await dialog.locator('.rn-row .rn-bad').count();
      if (errors > 0) throw new Error(`${errors} rows failed`);
      await dialog.getByRole('button', { name: 'Close' }).click();
      await dialog.waitFor({ state: 'detached' });
      return ended - started;
    };

    // One warm-up of each, then alternating rounds.
    await bare();
    if (process.env.VELMORA_PROFILE) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.start');
      await runner();
      const { profile } = await cdp.send('Profiler.stop');
      await writeFile(process.env.VELMORA_PROFILE, JSON.stringify(profile));
    } else {
      await runner();
    }
    const times = { bare: [], details: [], runner: [] };
    for (let r = 0; r < rounds; r++) {
      times.bare.push(await bare());
      times.details.push(await bare(true));
      times.runner.push(await runner());
    }
    const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
    const b = median(times.bare);
    const run = median(times.runner);
    console.log(`requests: ${count}, rounds: ${rounds}`);
    console.log(`bare sends: ${times.bare.map((t) => t.toFixed(0)).join(', ')} ms (median ${b.toFixed(0)} ms, ${(b / count).toFixed(2)} ms each)`);
    const d = median(times.details);
    console.log(`with details: ${times.details.map((t) => t.toFixed(0)).join(', ')} ms (median ${d.toFixed(0)} ms, ${(d / count).toFixed(2)} ms each)`);
    console.log(`runner:     ${times.runner.map((t) => t.toFixed(0)).join(', ')} ms (median ${run.toFixed(0)} ms, ${(run / count).toFixed(2)} ms each)`);
    console.log(`actions per runner round: ${[...actions].map(([name, n]) => `${name} ${n}`).join(', ')}`);
    console.log(`ratio: ${(run / b).toFixed(2)}x (goal <= 1.5x)`);
  }
} finally {
  await stack.stop();
  target.close();
}
