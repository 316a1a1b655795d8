// Scratch folders for the client benches: made under the system's temporary folder and removed
// when the bench ends, however it ends, so that a bench writes nothing into the checkout.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const made = [];
process.on("exit", () => {
  for (const dir of made) rmSync(dir, { recursive: true, force: true });
});
// An interrupted bench ends through "exit" too, so its folders still go.
for (const [signal, code] of [
  ["SIGINT", 130],
  ["SIGTERM", 143],
]) {
  process.once(signal, () => process.exit(code));
}

/** A fresh folder whose name starts with `prefix`, removed when the process ends. */
export function scratchFolder(prefix) {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  made.push(dir);
  return dir;
}
