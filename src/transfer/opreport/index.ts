export { parseOperativeReport, isEmptyParse, type ParsedOperativeReport } from './parse';
export { redactPatientIdentifiers } from './redact';
export { matchProcedureByText, matchSurgeonByName, formatErrorText } from './match';
export { saveReportToProcedure, ReportSaveError } from './save';
export { extractDocxText, readFileAsText } from './files';
export type { ReportStep } from './steps';
export type { ReportImplant } from './implants';
