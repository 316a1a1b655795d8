// A client bench's command line: `[--check] [setting...]`, the settings positional, each with
// its default. With --check the bench parses its command line and runs its set-up (servers
// started and stopped, scratch folders made and removed, the files it needs found), then stops
// before measuring. A wrong command line ends the bench with the reason and the usage line.
import { basename } from "node:path";

/**
 * The settings read from `argv` (process.argv by default) as `{ check, values }`, `values` by
 * name. A setting is `{ name, fallback, kind }`: kind "count" (a positive whole number) or
 * "path" (any text; a fallback of undefined leaves it unset).
 */
export function benchArgs(settings, argv = process.argv) {
  const program = basename(argv[1]);
  const shown = ({ name, fallback }) =>
    fallback === undefined ? `[${name}]` : `[${name}=${fallback}]`;
  const usage = `usage: node ${program} [--check] ${settings.map(shown).join(" ")}`;
  const wrong = (why) => {
    console.error(`${program}: ${why}\n${usage}`);
    process.exit(1);
  };
  const words = argv.slice(2);
  const check = words.includes("--check");
  const unknown = words.find((w) => w.startsWith("--") && w !== "--check");
  if (unknown) wrong(`unknown option ${unknown}`);
  const positional = words.filter((w) => w !== "--check");
  if (positional.length > settings.length) wrong("too many settings");
  const values = {};
  settings.forEach(({ name, fallback, kind }, k) => {
    const text = positional[k];
    if (text === undefined) values[name] = fallback;
    else if (kind === "path") values[name] = text;
    else if (/^[1-9][0-9]*$/.test(text)) values[name] = Number(text);
    else wrong(`${name} must be a positive whole number, not '${text}'`);
  });
  return { check, values };
}

/** Says that a --check run has set up and measured nothing. */
export function setUpDone() {
  console.log(
    `${basename(process.argv[1])}: set up, nothing measured (--check)`,
  );
}
