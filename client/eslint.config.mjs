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

// The workbench's folders from the top down: a folder imports only the folders below it, and of
// the rest of the app only core (what it needs of the workspaces is core's too). The
// page composes the component families, the families the smaller pieces they are built of, and
// the states, the sending pipeline, the scripts and the variables hold no view: data flows page →
// state → sending, never back.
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
const workbenchLayers = WORKBENCH_ORDER.map((folder, at) => ({
  files: [`src/app/workbench/${folder}/*.ts`],
  rules: {
    'no-restricted-imports': [
      'error',
      {
        patterns: [
          { regex: '^(\\.\\./){2}(?!core/|\\.\\./)', message: FEATURE_MESSAGE },
          {
            regex: `^\\.\\./(?!${WORKBENCH_ORDER.slice(at + 1)
              .map((below) => `${below}/`)
              .join('|')}|\\.\\./)`,
            message: 'A workbench folder imports only the folders below it.',
          },
        ],
      },
    ],
  },
}));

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
]);
