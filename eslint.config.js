import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';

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
    files: ['src/db/**/*.ts', 'src/lib/**/*.ts'],
    rules: {
      'no-restricted-imports': ['error', { paths: [
        { name: 'react', message: 'src/db and src/lib know no React.' },
        { name: 'zustand', message: 'Only src/store/ uses zustand.' },
      ], patterns: [{ group: ['zustand/*'], message: 'Only src/store/ uses zustand.' }] }],
    },
  },
);
