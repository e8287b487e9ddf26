/**
 * The guided tour's content: twelve steps over the app's screenshots, with
 * the markers the user clicks. Marker positions are percentages of the
 * screenshot measured to the marker's centre; the screenshot generator
 * (scripts/tour-pictures.ts) draws each control at the same place.
 */

export interface TourMarker {
  position: keyof typeof TOUR_HOTSPOT_POSITIONS;
  label: string;
  text: string;
  /** The one marker per frame that leads to the next frame; others only explain. */
  advancing: boolean;
}

export interface TourFrame {
  picture: string;
  caption: string;
  markers: TourMarker[];
}

interface TourStepBase {
  title: string;
  text: string;
  /** Words of `text` shown emphasised. */
  emphasis?: string[];
  tip?: { text: string; emphasis?: string[] };
}

export type TourStep = TourStepBase & ({ picture: string; caption: string; frames?: undefined } | { frames: TourFrame[]; picture?: undefined });

export const TOUR_HOTSPOT_POSITIONS = {
  newSpecialtyBtn: { x: 8.3, y: 92.72 },
  specialtyFormAdd: { x: 5.99, y: 97.28 },
  addSurgeonBtn: { x: 8.3, y: 97.06 },
  surgeonFormAdd: { x: 5.99, y: 97.28 },
  newProcedureBtn: { x: 8.3, y: 97.06 },
  procedureFormAdd: { x: 5.99, y: 97.28 },
  tabCaseCart: { x: 49.7, y: 16.75 },
  tabImplants: { x: 55.89, y: 16.75 },
  tabXrays: { x: 43.78, y: 16.75 },
  tabVideos: { x: 82.28, y: 16.75 },
  aiButton: { x: 83.57, y: 2.94 },
  orModeButton: { x: 93.58, y: 2.94 },
  literatureTab: { x: 99.13, y: 48.78 },
  sidebarNotes: { x: 8.3, y: 42.03 },
  addImageFirst: { x: 91.91, y: 37.34 },
  xrayEditorBtn: { x: 24.31, y: 57.9 },
  geminiKeyInput: { x: 41.25, y: 26.05 },
  claudeKeyInput: { x: 41.25, y: 59.47 },
  litSearchInput: { x: 87.04, y: 7.22 },
  addToEvidenceBtn: { x: 81.53, y: 44.36 },
  uploadVideoBtn: { x: 90.86, y: 32.97 },
  videoUrlInput: { x: 43.37, y: 59.17 },
  aiGoToSettings: { x: 84.03, y: 64.91 },
  aiInput: { x: 84.03, y: 91.28 },
  importOpReportNav: { x: 7.18, y: 58.81 },
  extractDataBtn: { x: 73.4, y: 80.92 },
  editReviewBtn: { x: 69.88, y: 81.75 },
  confirmSaveBtn: { x: 69.79, y: 94.56 },
} as const satisfies Record<string, { x: number; y: number }>;

const marker = (label: string, position: TourMarker['position'], text: string, advancing = false): TourMarker => ({
  label,
  position,
  text,
  advancing,
});

const frame = (picture: string, caption: string, ...markers: TourMarker[]): TourFrame => ({ picture, caption, markers });

export const TOUR_STEPS: readonly TourStep[] = [
  {
    title: 'Welcome to Selvane',
    text: 'Everything here hangs off three things, in order: a specialty, a surgeon, and a procedure. This tour is the real app — click the pulsing markers to see what each control does.',
    emphasis: ['specialty', 'surgeon', 'procedure'],
    tip: {
      text: "Add the specialty first, then the surgeon, then the procedure. The specialty isn't optional — the app blocks you from creating a procedure until at least one exists, since every procedure is filed under one. Add the surgeon next: every procedure opens with an Operating Surgeon selector, and the steps, case cart, implants, and pearls you record are saved against whoever is selected. Build the procedure first and you have nowhere to hang either one.",
      emphasis: ['Add the specialty first, then the surgeon, then the procedure.'],
    },
    picture: '16-procedure-open',
    caption: 'A finished procedure: surgeon up top, steps and case cart below, positioning and post-op plan to the right.',
  },
  {
    title: 'Add a specialty',
    text: 'Specialties are the folders every procedure lives under — Arthroplasty, Spine, Sports Medicine, and so on. Create the folder before you fill it.',
    frames: [
      frame(
        '00a-procedures-before-specialty',
        'The Procedures page — every existing specialty is a collapsible row with its own procedure count.',
        marker('+ New Specialty', 'newSpecialtyBtn', 'Opens an inline form at the bottom of the sidebar — just a name field. No modal, no separate page.', true),
      ),
      frame(
        '00b-add-specialty-form',
        'One field — the specialty name — then Add.',
        marker(
          'Add',
          'specialtyFormAdd',
          "Creates the specialty. It has no procedures yet, so it won't show its own row on this page until it does — but it is immediately real and immediately usable.",
          true,
        ),
      ),
      frame(
        '00d-specialty-in-dropdown',
        'Proof it worked: open "+ New Procedure" right after and the specialty you just created is already sitting in the dropdown, ready to use.',
      ),
    ],
  },
  {
    title: 'Add the surgeon',
    text: 'Start with the attending. Each one carries the preferences, implant choices, and pearls that make a procedure theirs.',
    emphasis: ['preferences, implant choices, and pearls'],
    frames: [
      frame(
        '02-surgeons',
        'The Surgeons page — each card opens that surgeon’s preference sheet.',
        marker('+ Add Surgeon', 'addSurgeonBtn', 'Opens an inline form at the bottom of the sidebar — a name field and a specialty dropdown. No modal, no separate page.', true),
      ),
      frame(
        '02b-add-surgeon-form',
        'A compact inline form — name, specialty, Add.',
        marker(
          'Add',
          'surgeonFormAdd',
          'Saves the surgeon. They become selectable as the operating surgeon on any procedure, which is where their steps, implants, and preferences will live.',
          true,
        ),
      ),
    ],
  },
  {
    title: 'Add the procedure',
    text: 'With the attending on file, build the case. Procedures are filed by subspecialty.',
    emphasis: ['subspecialty'],
    frames: [
      frame(
        '03-procedures-list',
        'Subspecialties collapse and expand, each showing its procedure count.',
        marker('+ New Procedure', 'newProcedureBtn', 'Opens the same inline sidebar form you just used — a procedure name plus the subspecialty it belongs under.', true),
      ),
      frame(
        '03b-add-procedure-form',
        'Same inline pattern — name, subspecialty, Add.',
        marker('Add', 'procedureFormAdd', 'Creates the procedure with an empty tab set, and the surgeon you just added is already selectable at the top.', true),
      ),
    ],
  },
  {
    title: 'Tour the tabs',
    text: 'An open procedure carries ten tabs. Walk Procedure Steps → Case Cart → Implants and the rest follow the same shape.',
    emphasis: ['Procedure Steps → Case Cart → Implants'],
    frames: [
      frame(
        'tab-procedure-steps',
        'Steps are numbered and drag-to-reorder, with a CRITICAL highlight tag.',
        marker('Case Cart', 'tabCaseCart', 'Switches to the instrument and supply list for this procedure, specific to the selected surgeon.', true),
      ),
      frame(
        'tab-case-cart',
        'Add, edit, or remove instruments, and attach reference photos.',
        marker('Implants', 'tabImplants', 'A table of implant name, size, and detail, plus a slot for the technique guide.', true),
      ),
      frame('tab-implants', 'Implants gets its own tab — name, size, and detail per row.'),
    ],
  },
  {
    title: 'Import an Op Report',
    text: 'Already have a dictated operative note from a real case? Paste it in and Selvane extracts positioning, steps, implants, and post-op protocol automatically — a procedure worth of typing done in under a minute.',
    emphasis: ['extracts positioning, steps, implants, and post-op protocol automatically'],
    frames: [
      frame(
        '25-sidebar-import-op-report',
        'This Total Knee Arthroplasty procedure is brand new — no steps, no implants, no positioning. "Import Op Report..." sits in the sidebar on every screen, not just this one.',
        marker(
          'Import Op Report...',
          'importOpReportNav',
          'Opens the Import from Operative Report dialog. You pick the procedure and surgeon inside it, so you can start this from anywhere.',
          true,
        ),
      ),
      frame(
        '27-import-op-report-pasted',
        'Paste the full note — 1,410 characters here — or upload a .txt, .pdf, or .doc file. Nothing needs to be reformatted first.',
        marker(
          'Extract Data',
          'extractDataBtn',
          'Runs the extraction. What would otherwise be ten-plus minutes of manually retyping steps, implants, and post-op orders happens in about a second.',
          true,
        ),
      ),
      frame(
        '28-import-op-report-confirm',
        "The parser read the report's own PROCEDURE and OPERATING SURGEON lines and matched them automatically against your library.",
        marker(
          'Edit & Review Extracted Data →',
          'editReviewBtn',
          'Moves to the extracted data. Every field arrives pre-filled and stays fully editable — nothing saves until you confirm it.',
          true,
        ),
      ),
      frame(
        '30-import-op-report-review-bottom',
        'Five implants with sizes, a full post-op protocol, and the note is de-identified automatically before it is stored — patient name, DOB, and MRN stripped out for you.',
        marker(
          'Confirm & Save to Procedure',
          'confirmSaveBtn',
          "Saves everything to the procedure in one click. The minutes you'd otherwise spend transcribing steps and implants by hand go to reviewing them instead.",
          true,
        ),
      ),
      frame(
        '31-import-op-report-done',
        'The result: a fully populated procedure — steps, case cart, positioning, and post-op plan — built from one paste and two clicks instead of a blank page.',
      ),
    ],
  },
  {
    title: 'Literature search',
    text: 'The LITERATURE tab searches PubMed live — no key needed — and every result has + Add to Evidence to file it into the open procedure.',
    emphasis: ['LITERATURE', '+ Add to Evidence'],
    frames: [
      frame(
        '16-procedure-open',
        'The vertical “LITERATURE” label sits on the right edge of every screen.',
        marker(
          'LITERATURE',
          'literatureTab',
          'Expands the Literature Search panel. Different from the AI Assistant — this queries PubMed directly and links out to Open Evidence.',
          true,
        ),
      ),
      frame(
        '18-literature-results',
        'A real PubMed search run from inside the open case. The AI Summary is empty because no Gemini key is connected yet.',
        marker(
          'Search clinical evidence',
          'litSearchInput',
          'Type the clinical question and press Enter. PubMed results need no API key at all — only the AI Summary above them does.',
        ),
        marker(
          '+ Add to Evidence',
          'addToEvidenceBtn',
          'Files the paper into the open procedure in one click — title, authors, journal, year, PubMed URL, and abstract all carried over.',
          true,
        ),
      ),
      frame('20-evidence-with-pubmed-ref', 'One click later the paper is on the Evidence tab, fully cited and shared with every surgeon on the case.'),
    ],
  },
  {
    title: 'Videos & Notes',
    text: 'The Videos tab takes both an uploaded file and a pasted link — the markers show exactly where each goes.',
    emphasis: ['uploaded file', 'pasted link'],
    frames: [
      frame(
        '20-evidence-with-pubmed-ref',
        'Evidence, Videos, and the rest all live in the same tab bar.',
        marker(
          'Videos',
          'tabVideos',
          'Switches to the Videos tab — uploaded files plus YouTube or other video links, shared across every surgeon on this procedure.',
          true,
        ),
      ),
      frame(
        '21-videos-tab',
        'Two ways in: a file off your machine, or anything already online.',
        marker(
          '+ Upload Video',
          'uploadVideoBtn',
          'Opens a file picker for MP4, MOV, AVI, or MKV. The file attaches to the procedure itself, so it is shared across all surgeon profiles.',
        ),
        marker(
          'Paste a video link here',
          'videoUrlInput',
          'This is where a video link goes. Paste a YouTube watch URL — or any direct video URL — add an optional title, and hit Add. Nothing downloads; the link is stored and played inline.',
        ),
        marker('Notes', 'sidebarNotes', 'Opens the standalone Notes section — your own note sections, not tied to any one procedure.', true),
      ),
      frame('07-notes', 'Notes are organised into sections you define. Empty here — the real state on a fresh install.'),
    ],
  },
  {
    title: 'X-ray annotation',
    text: 'Attach an image to any X-ray section, then open the pre-op planning editor over it. The original file is never modified.',
    emphasis: ['pre-op planning editor'],
    frames: [
      frame(
        'tab-procedure-steps',
        'Start from the tab bar.',
        marker('X-Rays', 'tabXrays', 'Opens the X-Rays tab, split into pre-op, intra-op, and post-op sections, each with its own notes and images.', true),
      ),
      frame(
        'tab-x-rays',
        'Three sections — pre-, intra-, and post-op — each with its own “+ Add Image”.',
        marker('+ Add Image', 'addImageFirst', 'Opens a file picker and attaches the image to that section. You can also paste straight from the clipboard with Ctrl+V.', true),
      ),
      frame(
        '12-xray-uploaded',
        'Once an image is attached, an “X-ray Editor” button appears on it.',
        marker('X-ray Editor', 'xrayEditorBtn', 'Opens the planning editor — freehand draw, outline, arrows, labels, and drag-placed implant and clamp stamps.', true),
      ),
      frame('13-xray-editor', 'Undo, Redo, and Clear All sit on the right with a live object count — and the source image is left untouched.'),
    ],
  },
  {
    title: 'The AI Assistant',
    text: 'The ✨ AI button opens an assistant that already knows the procedure you have open. It needs your own API key — this chain shows where it goes.',
    emphasis: ['✨ AI', 'API key'],
    frames: [
      frame(
        '16-procedure-open',
        'The ✨ AI button sits in the top bar, next to Study and OR Mode.',
        marker('✨ AI', 'aiButton', 'Slides open the Research & AI panel down the right side without leaving the procedure you have open.', true),
      ),
      frame(
        '22-ai-not-connected',
        'The panel on a fresh install. The key is yours, usage is billed to your own account, and it never leaves this device.',
        marker('Go to Settings →', 'aiGoToSettings', 'Jumps to Settings → API Keys, the one place in the app where AI keys are entered.', true),
      ),
      frame(
        '15-settings-api-keys',
        'Both keys live here and both are optional. Gemini powers the Literature Search summary; Claude powers the AI Assistant.',
        marker(
          'Gemini API key',
          'geminiKeyInput',
          'Paste your Google Gemini key here — it starts with “AIza” and is free from Google AI Studio (aistudio.google.com). Fills the AI Summary block at the top of Literature Search.',
        ),
        marker(
          'Claude API key',
          'claudeKeyInput',
          'Paste your Anthropic key here — it starts with “sk-ant-” — then Save & Connect. This turns on the AI Assistant. Both keys are stored locally and are deliberately excluded from cloud sync.',
          true,
        ),
      ),
      frame(
        '22b-ai-connected-empty',
        'With a key saved the panel shows a green “Connected” badge. The assistant reads the open procedure, so you never re-explain the case.',
        marker(
          'Ask about this procedure…',
          'aiInput',
          'Type the question and press Enter. Here: “19-year-old collegiate soccer player, primary ACL tear. Which graft, and where do the tunnels go?”',
          true,
        ),
      ),
      frame('24-ai-acl-answer', 'A worked example on graft choice and tunnel position — answered beside the open case rather than in a separate browser tab.'),
    ],
  },
  {
    title: 'OR Session mode',
    text: 'OR Mode turns the procedure into a large-text, tickable checklist built for use at the table.',
    emphasis: ['OR Mode'],
    frames: [
      frame(
        'tab-procedure-steps',
        'OR Mode sits next to the AI button in the top bar.',
        marker(
          'OR Mode',
          'orModeButton',
          'Switches into OR Quick Mode — a live intraoperative checklist with tickable steps, a progress bar, and indications and positioning pinned up top.',
          true,
        ),
      ),
      frame('06-or-mode', 'Indications up top, positioning one glance away, every step a checkbox with a live progress bar.'),
    ],
  },
  {
    title: 'It all syncs',
    text: 'Sign in and your library follows you. API keys never leave the device — that is the one deliberate exception.',
    emphasis: ['API keys never leave the device'],
    picture: '14-settings-cloud-sync',
    caption:
      'Procedures, steps, surgeon preferences, implants, evidence and video links, notes, media, and OR session history all sync. Only AI API keys, per-device viewer settings and the links on the Links page stay local.',
  },
];

export const FINAL_PAGE_TITLE = 'You’re all set';
export const TOUR_PAGE_COUNT = TOUR_STEPS.length + 1;

/** Every screenshot the tour shows, once each. */
export function tourPictureNames(steps: readonly TourStep[] = TOUR_STEPS): string[] {
  const names = steps.flatMap((s) => (s.frames ? s.frames.map((f) => f.picture) : [s.picture]));
  return [...new Set(names)];
}
