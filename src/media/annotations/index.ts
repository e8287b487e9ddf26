export * from './colors';
export * from './cloud';
export * from './history';
export * from './useAnnotationHistory';
