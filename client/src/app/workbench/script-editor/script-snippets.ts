/** The code the script editor offers to insert, in the order its panel lists them. */

export type SnippetPhase = 'pre' | 'test' | 'both';

export interface ScriptSnippet {
  phase: SnippetPhase;
  label: string;
  code: string;
}

const lines = (...text: string[]) => text.join('\n');

export const SCRIPT_SNIPPETS: readonly ScriptSnippet[] = [
  {
    phase: 'test',
    label: 'Status code is 200',
    code: lines("pm.test('Status code is 200', () => {", '  pm.response.to.have.status(200);', '});'),
  },
  {
    phase: 'test',
    label: 'Response time under 500 ms',
    code: lines("pm.test('Response time is under 500 ms', () => {", '  pm.expect(pm.response.responseTime).to.be.below(500);', '});'),
  },
  {
    phase: 'test',
    label: 'JSON value check',
    code: lines(
      "pm.test('Returns the bill number', () => {",
      '  const body = pm.response.json();',
      "  pm.expect(body).to.have.property('bill_no');",
      '});',
    ),
  },
  {
    phase: 'test',
    label: 'Save a token from the response',
    code: lines('const body = pm.response.json();', "pm.environment.set('token', body.token);"),
  },
  {
    phase: 'test',
    label: 'Header is present',
    code: lines(
      "pm.test('Content-Type is JSON', () => {",
      "  pm.response.to.have.header('Content-Type');",
      "  pm.expect(pm.response.headers.get('Content-Type')).to.include('application/json');",
      '});',
    ),
  },
  {
    phase: 'pre',
    label: 'Set a timestamp variable',
    code: "pm.variables.set('timestamp', Math.floor(Date.now() / 1000));",
  },
  {
    phase: 'pre',
    label: 'Add a header',
    code: "pm.request.headers.upsert({ key: 'X-Request-Id', value: crypto.randomUUID() });",
  },
  {
    phase: 'pre',
    label: 'Skip when no token',
    code: lines(
      "if (!pm.environment.get('token')) {",
      "  console.warn('No token yet: run Login first.');",
      '  pm.execution.skipRequest();',
      '}',
    ),
  },
  { phase: 'both', label: 'Get an environment variable', code: "const baseUrl = pm.environment.get('baseUrl');" },
  { phase: 'both', label: 'Set an environment variable', code: "pm.environment.set('name', 'value');" },
  { phase: 'both', label: 'Set a global variable', code: "pm.globals.set('name', 'value');" },
  { phase: 'both', label: 'Log a message', code: "console.log('Value:', pm.variables.get('baseUrl'));" },
];

/** `code` with `snippet` appended: after one empty line when there is code, else alone; a line feed ends it. */
export function withSnippet(code: string, snippet: ScriptSnippet): string {
  return code.trim() === '' ? `${snippet.code}\n` : `${code.trimEnd()}\n\n${snippet.code}\n`;
}
