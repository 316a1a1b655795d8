// `pm.expect(actual)`: the assertion chain. Every failed check throws an Error whose
// message names the actual and the expected value; `not` turns the next checks over and
// `deep` compares by JSON text from then on. The chain is a plain object (not a function),
// so `length` can be one of its checks.
import { formatValue, plainText, toText } from './text';

type Check = (...args: unknown[]) => Chain;
type Chain = Record<string, unknown>;

const CHAIN_WORDS = ['to', 'be', 'been', 'is', 'that', 'which', 'and', 'has', 'have', 'with', 'at', 'of', 'same', 'does'];

/** Deep equality as this interface defines it: equal JSON texts. */
function deepEqual(a: unknown, b: unknown): boolean {
  try {
    return JSON.stringify(a) === JSON.stringify(b);
  } catch {
    return a === b;
  }
}

function hasOwn(value: unknown, key: unknown): boolean {
  if (value === null || value === undefined) return false;
  return Object.prototype.hasOwnProperty.call(value, key as PropertyKey);
}

function typeName(value: unknown): string {
  if (value === null) return 'null';
  if (Array.isArray(value)) return 'array';
  return typeof value;
}

function isEmpty(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (typeof value === 'object' && !Array.isArray(value)) return Object.keys(value).length === 0;
  return (value as { length?: unknown }).length === 0;
}

function includes(actual: unknown, expected: unknown): boolean {
  if (typeof actual === 'string') return actual.includes(plainText(expected));
  if (Array.isArray(actual)) return actual.some((item) => deepEqual(item, expected));
  if (actual !== null && typeof actual === 'object') {
    if (expected === null || expected === undefined) return true;
    return Object.keys(expected).every((key) => hasOwn(actual, key) && deepEqual((actual as Chain)[key], (expected as Chain)[key]));
  }
  return false;
}

function lengthText(value: unknown): string {
  if (value === null || value === undefined) return plainText(value);
  return plainText((value as { length?: unknown }).length);
}

function toPattern(pattern: unknown): RegExp {
  return pattern instanceof RegExp ? pattern : new RegExp(plainText(pattern));
}

export function expectChain(actual: unknown): Chain {
  let negate = false;
  let deep = false;
  const shown = () => formatValue(actual);
  const chain: Chain = {};

  /** Passes when `ok` (turned over by `not`); else throws the matching message. */
  const assert = (ok: boolean, message: string, negatedMessage: string) => {
    if (ok === negate) throw new Error(negate ? negatedMessage : message);
  };
  const getter = (name: string, get: () => unknown) => Object.defineProperty(chain, name, { get, enumerable: false, configurable: false });
  const check = (names: string[], fn: Check) => {
    for (const name of names) Object.defineProperty(chain, name, { value: fn, enumerable: false });
  };

  for (const word of CHAIN_WORDS) getter(word, () => chain);
  getter('not', () => {
    negate = !negate;
    return chain;
  });
  getter('deep', () => {
    deep = true;
    return chain;
  });

  const flags: [string, string, (v: unknown) => boolean][] = [
    ['true', 'true', (v) => v === true],
    ['false', 'false', (v) => v === false],
    ['null', 'null', (v) => v === null],
    ['undefined', 'undefined', (v) => v === undefined],
    ['ok', 'truthy', (v) => Boolean(v)],
    ['exist', 'present', (v) => v !== null && v !== undefined],
    ['empty', 'empty', isEmpty],
  ];
  for (const [name, label, test] of flags) {
    getter(name, () => {
      assert(test(actual), `expected ${shown()} to be ${label}`, `expected ${shown()} not to be ${label}`);
      return chain;
    });
  }

  const equal: Check = (expected) => {
    const same = deep ? deepEqual(actual, expected) : actual === expected;
    const v = formatValue(expected);
    assert(same, `expected ${shown()} to ${deep ? 'deeply ' : ''}equal ${v}`, `expected ${shown()} not to equal ${v}`);
    return chain;
  };
  check(['equal', 'equals', 'eq'], equal);
  check(['eql'], (expected) => {
    deep = true;
    return equal(expected);
  });

  const compare = (names: string[], test: (a: number, n: number) => boolean, words: string, negatedWords: string) =>
    check(names, (n) => {
      const given = plainText(n);
      assert(test(actual as number, n as number), `expected ${shown()} ${words} ${given}`, `expected ${shown()} ${negatedWords} ${given}`);
      return chain;
    });
  compare(['above', 'greaterThan', 'gt'], (a, n) => a > n, 'to be above', 'not to be above');
  compare(['below', 'lessThan', 'lt'], (a, n) => a < n, 'to be below', 'not to be below');
  compare(['least', 'gte'], (a, n) => a >= n, 'to be at least', 'to be below');
  compare(['most', 'lte'], (a, n) => a <= n, 'to be at most', 'to be above');

  check(['within'], (low, high) => {
    const range = `${plainText(low)}..${plainText(high)}`;
    const inside = (low as number) <= (actual as number) && (actual as number) <= (high as number);
    assert(inside, `expected ${shown()} to be within ${range}`, `expected ${shown()} not to be within ${range}`);
    return chain;
  });

  check(['a', 'an'], (type) => {
    const want = plainText(type).toLowerCase();
    assert(typeName(actual) === want, `expected ${shown()} to be a ${want}`, `expected ${shown()} not to be a ${want}`);
    return chain;
  });

  check(['include', 'includes', 'contain', 'contains'], (expected) => {
    if (actual !== null && typeof actual === 'object') deep = true;
    const v = formatValue(expected);
    assert(includes(actual, expected), `expected ${shown()} to include ${v}`, `expected ${shown()} not to include ${v}`);
    return chain;
  });

  check(['property'], (...args) => {
    const key = plainText(args[0]);
    if (args.length < 2) {
      assert(hasOwn(actual, args[0]), `expected ${shown()} to have property ${key}`, `expected ${shown()} not to have property ${key}`);
      return chain;
    }
    deep = true;
    const v = formatValue(args[1]);
    const ok = hasOwn(actual, args[0]) && deepEqual((actual as Chain)[args[0] as string], args[1]);
    assert(ok, `expected ${shown()} to have property ${key} of ${v}`, `expected ${shown()} not to have property ${key} of ${v}`);
    return chain;
  });

  check(['keys', 'key'], (...args) => {
    const names = args.flatMap((arg) => (Array.isArray(arg) ? arg : [arg]));
    const list = names.map(plainText).join(', ');
    assert(
      names.every((name) => hasOwn(actual, name)),
      `expected ${shown()} to have keys ${list}`,
      `expected ${shown()} not to have keys ${list}`,
    );
    return chain;
  });

  check(['lengthOf', 'length'], (n) => {
    const ok = actual !== null && actual !== undefined && (actual as { length?: unknown }).length === n;
    assert(
      ok,
      `expected ${shown()} to have length ${plainText(n)} but got ${lengthText(actual)}`,
      `expected ${shown()} not to have length ${plainText(n)}`,
    );
    return chain;
  });

  check(['match'], (pattern) => {
    const re = toPattern(pattern);
    re.lastIndex = 0;
    const form = `/${re.source}/${re.flags}`;
    assert(re.test(toText(actual)), `expected ${shown()} to match ${form}`, `expected ${shown()} not to match ${form}`);
    return chain;
  });

  check(['oneOf'], (list) => {
    deep = true;
    const found = Array.isArray(list) && list.some((item) => deepEqual(item, actual));
    const v = formatValue(list);
    assert(found, `expected ${shown()} to be one of ${v}`, `expected ${shown()} not to be one of ${v}`);
    return chain;
  });

  return chain;
}
