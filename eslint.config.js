import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import path from 'node:path';

// Layering: imports run one way. The shell (src/app) mounts the features;
// the features (ranked lowest first: a feature may import only features
// ranked below it, so two never import each other) use the shared UI pieces
// (src/ui); those use the bottom: store, lib, db, platform (with styles and
// the test host). A relative import that climbs a layer, or reaches a feature
// of the same or a higher rank, fails.
const SRC = path.resolve(import.meta.dirname, 'src');
const FEATURES = ['media', 'research', 'procedures', 'transfer', 'notes'];
const BOTTOM = ['store', 'lib', 'db', 'platform', 'styles', 'testing'];
function layerOf(file) {
  const rel = path.relative(SRC, file);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  const top = rel.split(path.sep)[0];
  if (top === 'app' || (!rel.includes(path.sep) && /\.[cm]?[jt]sx?$/.test(rel))) return { name: 'src/app (the shell)', rank: 3 };
  if (FEATURES.includes(top)) return { name: `src/${top}`, rank: 2, feature: FEATURES.indexOf(top) };
  if (top === 'ui') return { name: 'src/ui', rank: 1 };
  if (BOTTOM.includes(top)) return { name: `src/${top}`, rank: 0 };
  return null;
}
const layering = {
  rules: {
    'one-way': {
      meta: { type: 'problem', schema: [], messages: { up: '{{from}} may not import {{to}}: imports run shell → features → src/ui → store, lib, db, platform, and a feature imports only the features below it ({{order}}).' } },
      create(context) {
        const from = layerOf(context.filename);
        if (!from) return {};
        const check = (node) => {
          const spec = node?.value;
          if (typeof spec !== 'string' || !spec.startsWith('.')) return;
          const to = layerOf(path.resolve(path.dirname(context.filename), spec));
          if (!to || to.name === from.name) return;
          const climbs = to.rank > from.rank || (to.rank === 2 && from.rank === 2 && to.feature > from.feature);
          if (climbs) context.report({ node, messageId: 'up', data: { from: from.name, to: to.name, order: FEATURES.join(' < ') } });
        };
        return {
          ImportDeclaration: (n) => check(n.source),
          ExportNamedDeclaration: (n) => check(n.source),
          ExportAllDeclaration: (n) => check(n.source),
          ImportExpression: (n) => check(n.source),
          CallExpression: (n) => {
            const callee = n.callee;
            if (callee.type === 'MemberExpression' && callee.object.name === 'vi' && ['mock', 'doMock', 'importActual'].includes(callee.property.name)) check(n.arguments[0]);
          },
        };
      },
    },
  },
};

export default tseslint.config(
  { ignores: ['dist', 'build', 'node_modules', 'cloud/site/vendor'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      '@typescript-eslint/consistent-type-imports': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
  // Store slices merge their action interfaces into the store's: `interface StoreActions extends XActions {}`.
  {
    files: ['src/store/**/*.ts'],
    rules: { '@typescript-eslint/no-empty-object-type': ['error', { allowInterfaces: 'with-single-extends' }] },
  },
  // Layering: only the store holds zustand; the vault and the library modules know no React.
  {
    files: ['**/*.{ts,tsx}'],
    ignores: ['src/store/**'],
    rules: {
      'no-restricted-imports': ['error', {
        paths: [{ name: 'zustand', message: 'Only src/store/ uses zustand.' }],
        patterns: [{ group: ['zustand/*'], message: 'Only src/store/ uses zustand.' }],
      }],
    },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { layering },
    rules: { 'layering/one-way': 'error' },
  },
  {
    files: ['src/db/**/*.ts', 'src/lib/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { paths: [
        { name: 'react', message: 'src/db and src/lib know no React.' },
        { name: 'zustand', message: 'Only src/store/ uses zustand.' },
      ], patterns: [{ group: ['zustand/*'], message: 'Only src/store/ uses zustand.' }] }],
    },
  },
);
