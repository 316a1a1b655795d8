import { defineConfig } from 'vitest/config';

// A test's first render also loads its editor and framework modules; on a busy two-core
// machine that alone can pass vitest's 5 s default.
export default defineConfig({
  test: { testTimeout: 15_000 },
});
