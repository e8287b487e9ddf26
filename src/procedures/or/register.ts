/** Puts the OR checklist into the procedure page's OR slot. */
import { setOrChecklist } from '../page/tabBodies';
import { OrChecklist } from './OrChecklist';

setOrChecklist(OrChecklist);
