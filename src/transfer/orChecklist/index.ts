export { OrChecklistDialog } from './OrChecklistDialog';
export { buildOrChecklistHtml, type OrChecklistInput } from './checklistHtml';
export { saveOrPrintHtml, CHECKLIST_PRINT_DELAY_MS } from './save';
export { readOrChecklistInput, orChecklistFileName } from './exportChecklist';
