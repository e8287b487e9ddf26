/**
 * The operative-report reader: one report's free text (patient identifiers
 * already removed) to a proposed set of one surgeon's preferences for one
 * procedure. Fixed phrase tables and patterns only: no dictionary, no network
 * and no AI service.
 */
import type { PostopPlan } from '../../db';
import {
  detectAnesthesia,
  detectPosition,
  detectTourniquet,
  drapingText,
  equipmentSentence,
  generalNotes,
  positioningSentences,
  postopPlan,
  suturePreference,
} from './setupFields';
import { detectDemographics, detectProcedures, detectSurgeon, extractDiagnoses, extractIndication, type ReportDemographics, type ReportDiagnoses } from './identify';
import { extractReportImplants, type ReportImplant } from './implants';
import { extractReportSteps, type ReportStep } from './steps';
import { normalizeReportText, splitReportSections } from './text';

export interface ParsedOperativeReport {
  selected_position: string;
  tourniquet: boolean;
  tourniquet_sterile: string | null;
  setup: string;
  draping: string;
  suture_preference: string;
  general_notes: string;
  postop: PostopPlan;
  steps: ReportStep[];
  implants: ReportImplant[];
  indications: string;
  diagnoses: ReportDiagnoses;
  detectedProcedures: string[];
  detectedSurgeon: string;
  demographics: ReportDemographics;
  structureScore: number;
}

export function parseOperativeReport(report: string): ParsedOperativeReport {
  const text = normalizeReportText(report);
  const sections = splitReportSections(text);
  const { tourniquet, tourniquet_sterile } = detectTourniquet(text);
  const anesthesia = detectAnesthesia(text);
  const equipment = equipmentSentence(text);
  const diagnoses = extractDiagnoses(text);
  const setup = [positioningSentences(sections.positioning || text), equipment, anesthesia].filter(Boolean).join(' ').trim();
  return {
    selected_position: detectPosition(text),
    tourniquet,
    tourniquet_sterile,
    setup,
    draping: drapingText(sections.draping || text),
    suture_preference: suturePreference(sections.closure || text),
    general_notes: generalNotes(text),
    postop: postopPlan(sections.postop || text, text),
    steps: extractReportSteps(sections, text),
    implants: extractReportImplants(text, sections),
    indications: extractIndication(text, sections, diagnoses),
    diagnoses,
    detectedProcedures: detectProcedures(text),
    detectedSurgeon: detectSurgeon(text),
    demographics: detectDemographics(text),
    structureScore: sections._headerCount,
  };
}

/** True when the reader found nothing a surgeon's preferences could take. */
export function isEmptyParse(r: ParsedOperativeReport): boolean {
  return !r.setup && !r.draping && !r.selected_position && r.steps.length === 0 && r.implants.length === 0 && Object.keys(r.postop).length === 0;
}
