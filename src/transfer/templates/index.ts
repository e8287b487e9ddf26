export * from './format';
export * from './build';
export * from './merge';
export * from './importTemplates';
