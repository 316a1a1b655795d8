// The desktop program's local agent, run on its own for the browser tests that send from
// this computer.
import { spawn } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const agentProgram = process.env.VELMORA_AGENT_SERVE ?? join(repo, 'build/desktop/tests/agent/velmora_agent_serve');

/** The desktop program's local agent on 127.0.0.1:47123, on its own; resolves once it listens. */
export function startAgent() {
  const child = spawn(agentProgram, [], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  return new Promise((ready, fail) => {
    const timer = setTimeout(() => fail(new Error('the agent printed no status line')), 10000);
    child.once('exit', (code) => fail(new Error(`the agent ended early (${code})`)));
    lines.once('line', (line) => {
      clearTimeout(timer);
      const status = JSON.parse(line);
      if (!status.running) fail(new Error(`the agent did not start: ${status.error}`));
      else
        ready({
          stop: () =>
            child.exitCode !== null || child.signalCode !== null
              ? Promise.resolve()
              : new Promise((gone) => {
                  child.once('exit', gone);
                  child.kill();
                }),
        });
    });
  });
}
