// @ts-check
// The client's lint set: the recommended rules of ESLint, typescript-eslint and
// angular-eslint (as `ng add angular-eslint` sets them up), plus the layering rules of this
// client: core never imports a feature, a feature imports only core, itself and the features it
// hosts, and the workbench's folders keep one order from the page down.
// Formatting is Prettier's (`npm run lint`).
import eslint from '@eslint/js';
import angular from 'angular-eslint';
import { defineConfig } from 'eslint/config';
import globals from 'globals';
import tseslint from 'typescript-eslint';

// A file `depth` folders below src/app/core leaves core for a feature with a path that
// climbs exactly `depth` levels and then goes down again (climbing further leaves the app,
// as core/settings.ts does for the build's environments).
const coreNeverImportsAFeature = [1, 2, 3].map((depth) => ({
  files: [`src/app/core/${'*/'.repeat(depth - 1)}*.ts`],
  rules: {
    'no-restricted-imports': [
      'error',
      { patterns: [{ regex: `^(\\.\\./){${depth}}(?!\\.\\./)`, message: 'Core never imports a feature.' }] },
    ],
  },
}));

// A feature imports core, itself and the features it hosts; what two features share lives in
// core. A file `depth` folders below src/app/<feature> reaches src/app with a path that climbs
// exactly `depth` levels; from there it may only go into core or a hosted feature (climbing
// further leaves the app). The workspace page hosts the workbench and the docs; the workbench
// has rules of its own below.
const FEATURES = { admin: [], auth: [], docs: [], shell: [], status: [], update: [], workspaces: ['workbench', 'docs'] };
const FEATURE_MESSAGE = 'A feature imports only core, itself and the features it hosts.';
const featureImportsOnlyCore = Object.entries(FEATURES).flatMap(([feature, hosted]) =>
  [1, 2, 3].map((depth) => ({
    files: [`src/app/${feature}/${'*/'.repeat(depth - 1)}*.ts`],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: `^(\\.\\./){${depth}}(?!${['core', ...hosted].map((f) => `${f}/`).join('|')}|\\.\\./)`, message: FEATURE_MESSAGE },
          ],
        },
      ],
    },
  })),
);

// The workbench's folders from the top down: the page, the component families, the smaller
// pieces they are built of, then the parts that hold no view (the shared states, the transfer
// actions, the sending pipeline, the scripts, the variables): data flows page → state →
// sending, never back. A folder imports the folders below it, and of the rest of the app only
// core (what it needs of the workspaces is core's too).
const WORKBENCH_ORDER = [
  'layout',
  'collections-tree',
  'request-builder',
  'history',
  'response-viewer',
  'runner',
  'environments',
  'import',
  'collection-settings',
  'collection-tools',
  'save-target',
  'code-dialog',
  'auth-editor',
  'script-editor',
  'url-input',
  'key-value',
  'code-editor',
  'state',
  'transfer',
  'sending',
  'scripts',
  'variables',
];
// A feature keeps its state, service and types in its own folder. They hold no view either:
// every view may import them, and they import only each other, the shared states and what lies
// below those. (The tabs have no view of their own: the strip is the page's.)
const FEATURE_STATES = {
  'collections-tree': ['tree-state', 'tree-rows', 'collection.service', 'collection-types', 'expanded', 'list-ahead'],
  environments: ['environments-state', 'environment.service', 'environment-types', 'environment-file'],
  history: ['history-state', 'history.service', 'history-types', 'history-reopen'],
  tabs: ['tabs-state', 'tab-runs', 'body-files', 'tab-examples', 'snapshot'],
};
const escape = (text) => text.replace(/[.]/g, '\\.');
const featureStates = Object.entries(FEATURE_STATES).flatMap(([folder, files]) => files.map((f) => `${folder}/${escape(f)}$`));
const outsideCore = { regex: '^(\\.\\./){2}(?!core/|\\.\\./)', message: FEATURE_MESSAGE };
const BELOW_MESSAGE = "A workbench folder imports only the folders below it and the features' states.";
const STATE_MESSAGE = 'A workbench state imports no view.';
const onlyInto = (allowed, message) => ({ regex: `^\\.\\./(?!${[...allowed, '\\.\\./'].join('|')})`, message });

const workbenchLayers = [
  ...WORKBENCH_ORDER.map((folder, at) => {
    const below = WORKBENCH_ORDER.slice(at + 1).map((f) => `${f}/`);
    // The states of the features lie below every view; the shared states compose them.
    const aboveStates = at <= WORKBENCH_ORDER.indexOf('state');
    const reach = aboveStates ? [...below, ...featureStates] : below;
    const message = aboveStates ? BELOW_MESSAGE : 'A workbench folder imports only the folders below it.';
    return {
      files: [`src/app/workbench/${folder}/*.ts`],
      rules: { 'no-restricted-imports': ['error', { patterns: [outsideCore, onlyInto(reach, message)] }] },
    };
  }),
  ...Object.entries(FEATURE_STATES).map(([folder, files]) => {
    const noView = WORKBENCH_ORDER.slice(WORKBENCH_ORDER.indexOf('state')).map((f) => `${f}/`);
    return {
      files: files.map((f) => `src/app/workbench/${folder}/${f}.ts`),
      rules: {
        'no-restricted-imports': [
          'error',
          {
            patterns: [
              outsideCore,
              onlyInto([...noView, ...featureStates], STATE_MESSAGE),
              { regex: `^\\./(?!(${files.map(escape).join('|')})$)`, message: STATE_MESSAGE },
            ],
          },
        ],
      },
    };
  }),
];

// The script worker is a program of its own: of the app's files it sees only the protocol the
// two share, which lies beside both in src/.
const scriptWorkerApart = {
  files: ['src/script-sandbox/*.ts'],
  rules: {
    'no-restricted-imports': [
      'error',
      { patterns: [{ regex: '^\\.\\./app/', message: 'The script worker imports nothing of the app but src/script-protocol.ts.' }] },
    ],
  },
};

// The tests' doubles and fixtures live in src/testing/, outside the app's build: only tests import them.
const testingOnlyInTests = {
  files: ['src/**/*.ts'],
  ignores: ['src/**/*.test.ts', 'src/testing/**'],
  rules: {
    'no-restricted-syntax': [
      'error',
      { selector: 'ImportDeclaration[source.value=/(^|\\/)testing\\//]', message: 'Only tests import src/testing/.' },
    ],
  },
};

export default defineConfig([
  { ignores: ['dist/', 'out-tsc/', '.angular/'] },
  {
    files: ['**/*.ts'],
    extends: [eslint.configs.recommended, tseslint.configs.recommended, tseslint.configs.stylistic, angular.configs.tsRecommended],
    processor: angular.processInlineTemplates,
    rules: {
      '@angular-eslint/directive-selector': ['error', { type: 'attribute', prefix: 'app', style: 'camelCase' }],
      '@angular-eslint/component-selector': ['error', { type: 'element', prefix: 'app', style: 'kebab-case' }],
    },
  },
  {
    files: ['**/*.html'],
    extends: [angular.configs.templateRecommended, angular.configs.templateAccessibility],
  },
  {
    files: ['**/*.mjs'],
    extends: [eslint.configs.recommended],
    languageOptions: { globals: { ...globals.node } },
  },
  // The browser tests' page.evaluate callbacks run in the page.
  { files: ['e2e/**/*.mjs'], languageOptions: { globals: { ...globals.browser } } },
  ...coreNeverImportsAFeature,
  ...featureImportsOnlyCore,
  ...workbenchLayers,
  scriptWorkerApart,
  testingOnlyInTests,
]);
