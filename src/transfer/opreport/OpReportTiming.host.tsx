import { useEffect } from 'react';
import { loadNlp } from './nlp';
import { parseOperativeReport } from './parse';
import { redactPatientIdentifiers } from './redact';

/** What the browser benchmark calls in the page: the import's own redaction and parsing. */
export interface OpReportTiming {
  /** Milliseconds until the name tagger is loaded and ready (the first call loads it). */
  load(): Promise<number>;
  /** Milliseconds of each run of redaction and parsing over the text, after one run that is not counted. */
  time(text: string, runs: number): Promise<number[]>;
}

declare global {
  interface Window {
    selvaneOpReportTiming?: OpReportTiming;
  }
}

const timing: OpReportTiming = {
  async load() {
    const t0 = performance.now();
    await loadNlp();
    return performance.now() - t0;
  },
  async time(text, runs) {
    parseOperativeReport(await redactPatientIdentifiers(text));
    const out: number[] = [];
    for (let i = 0; i < runs; i++) {
      const t0 = performance.now();
      parseOperativeReport(await redactPatientIdentifiers(text));
      out.push(performance.now() - t0);
    }
    return out;
  },
};

/** Puts the operative-report redaction and parser on the page for a benchmark; loads nothing until asked. */
export default function OpReportTimingHost() {
  useEffect(() => {
    window.selvaneOpReportTiming = timing;
    return () => {
      delete window.selvaneOpReportTiming;
    };
  }, []);
  return <p data-bench-ready="">Operative-report timing ready</p>;
}
