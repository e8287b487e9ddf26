export * from './format';
export * from './build';
export * from './merge';
export * from './importTemplates';
export * from './files';
export * from './surgeonProfiles';
export * from './procedureTemplate';
