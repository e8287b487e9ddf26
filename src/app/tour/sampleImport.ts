// stand-in: the template import is wired in once it is on this branch.
export interface SampleImportResult {
  errors: string[];
}

export async function importSampleTemplates(files: readonly object[]): Promise<SampleImportResult> {
  void files;
  throw new Error('The template import is not available in this build.');
}
