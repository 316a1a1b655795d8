// How script values become text: stored values, log lines, assertion messages and error
// lines. Every function here returns a string for any input, whatever a script hands over
// (cycles, proxies, objects without a prototype, throwing getters).

/** The JSON text of a value, or undefined when it has none (a cycle, a throwing toJSON, a symbol). */
function jsonText(value: unknown, indent?: number): string | undefined {
  try {
    const json = JSON.stringify(value, null, indent);
    return typeof json === 'string' ? json : undefined;
  } catch {
    return undefined;
  }
}

/** The plain text form of a value, never throwing. */
export function plainText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/** A value as the text that gets stored: empty for nothing, compact JSON for objects. */
export function toText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  return (typeof value === 'object' ? jsonText(value) : undefined) ?? plainText(value);
}

/** A value as shown in an assertion message: texts quoted, anything else as JSON. */
export function formatValue(value: unknown): string {
  if (typeof value === 'string') return `'${value}'`;
  if (value === undefined || typeof value === 'function') return 'undefined';
  return jsonText(value) ?? plainText(value);
}

/** One console argument as a log shows it: texts as they are, else indented JSON. */
export function logArgument(value: unknown): string {
  if (typeof value === 'string') return value;
  return jsonText(value, 2) ?? plainText(value);
}

/** The ScriptError line for a thrown value: "<name>: <message>". */
export function errorLine(thrown: unknown): string {
  return `${errorName(thrown)}: ${errorMessage(thrown)}`;
}

/** The message of a thrown value, or the value itself as text. */
export function errorMessage(thrown: unknown): string {
  try {
    if (thrown !== null && typeof thrown === 'object' && 'message' in thrown) {
      const message = (thrown as { message: unknown }).message;
      if (typeof message === 'string') return message;
    }
  } catch {
    // A throwing getter or proxy: use the plain form.
  }
  return plainText(thrown);
}

function errorName(thrown: unknown): string {
  try {
    if (thrown !== null && typeof thrown === 'object' && 'name' in thrown) {
      const name = (thrown as { name: unknown }).name;
      if (typeof name === 'string' && name !== '') return name;
    }
  } catch {
    // As for the message.
  }
  return 'Error';
}
