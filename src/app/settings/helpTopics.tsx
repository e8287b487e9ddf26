/** The topics of "How to Use Selvane", in the order shown. */
import {
  Bot, Cloud, Files, FolderOpen, HardDrive, Highlighter, Link, ListChecks, MapPin, Microscope, PencilRuler, RefreshCw, Search, Star,
  Stethoscope, Upload, Video,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { ScalpelIcon } from '../../ui/ScalpelIcon';

export interface HelpTopic {
  icon: ReactNode;
  title: string;
  body: ReactNode;
}

const i = { size: 16, 'aria-hidden': true } as const;

export const helpTopics: readonly HelpTopic[] = [
  {
    icon: <ScalpelIcon size={16} />,
    title: 'Procedures',
    body: (
      <>
        <p>Browse procedures in the sidebar, grouped by subspecialty, and click one to open it.</p>
        <p>
          Each procedure has the tabs Overview, Positioning, Procedure Steps, X-Rays, Case Cart, Implants, Pearls &amp; Pitfalls, Post-Op,
          Evidence and Videos. The star in its header adds it to Favorites.
        </p>
      </>
    ),
  },
  {
    icon: <RefreshCw {...i} />,
    title: 'Study Mode vs OR Mode',
    body: (
      <>
        <p>The Study / OR Mode buttons in the top bar switch how a procedure behaves.</p>
        <p>Study Mode allows all editing. OR Mode is a read-only checklist: check off steps, toggle post-op items (weight-bearing, brace, PT, DVT prophylaxis) and track TXA dosing.</p>
      </>
    ),
  },
  {
    icon: <Stethoscope {...i} />,
    title: 'Surgeons',
    body: (
      <p>
        The Surgeons view keeps each surgeon's own preferences and procedure overrides — steps, instruments, implants, positioning and post-op
        protocol. Choosing the surgeon in the procedure header applies them over the standard template.
      </p>
    ),
  },
  {
    icon: <ListChecks {...i} />,
    title: 'Procedure Steps',
    body: (
      <p>
        The Procedure Steps tab lists the steps in order. In Study Mode reorder, add and edit them, with rich-text notes; in OR Mode tap a step to
        check it off while a progress bar follows the case.
      </p>
    ),
  },
  {
    icon: <MapPin {...i} />,
    title: 'Positioning',
    body: (
      <p>
        A library of standard OR set-ups — Supine, Prone, Lateral Decubitus, Beach Chair, Traction Table, Knee Arthroscopy with or without a leg
        holder, and more — with free-text notes for bumps, posts and draping. Each preset list (Table Type, Bumps, Positioning Extras) has its
        own edit button.
      </p>
    ),
  },
  {
    icon: <PencilRuler {...i} />,
    title: 'X-Ray Annotation & Pre-Op Planning',
    body: (
      <p>
        Upload images in the X-Rays tab and open the editor from a thumbnail's annotate icon. Draw freehand, outline fragments, add arrows, lines
        and text labels, and place implant and clamp stamps (screws, plates, IM nails, K-wires, clamps) with rotation and sizing. Drawings live on
        a non-destructive layer, and you can export a flattened copy.
      </p>
    ),
  },
  {
    icon: <Highlighter {...i} />,
    title: 'Annotating PDFs & Documents',
    body: <p>Uploaded PDFs and Word documents open in the built-in viewer with highlighter and note tools. Your annotations are kept with the file.</p>,
  },
  {
    icon: <Microscope {...i} />,
    title: 'Evidence',
    body: (
      <p>
        A procedure's Evidence tab holds linked studies and uploaded papers. The Evidence page searches PubMed for free, without an account; a
        Gemini key in Settings or an Open Evidence account adds AI-summarised results.
      </p>
    ),
  },
  {
    icon: <Video {...i} />,
    title: 'Videos',
    body: <p>Upload technique videos in a procedure's Videos tab; they are stored on this device. The Videos page lists all of them.</p>,
  },
  {
    icon: <FolderOpen {...i} />,
    title: 'Files & Media Library',
    body: (
      <p>
        Attach PDFs, Word documents, images and presentations to a procedure. Files stay on the device and work offline. Settings → Media Library
        lists them all with their storage use, previews, rename and delete.
      </p>
    ),
  },
  {
    icon: <Link {...i} />,
    title: 'Links',
    body: <p>The Links page keeps the web links you use often, one click away.</p>,
  },
  {
    icon: <Bot {...i} />,
    title: 'AI Assistant',
    body: (
      <p>
        The AI panel, opened from the AI icon in the top bar, answers questions about the open procedure. It needs your own Claude API key
        (Anthropic) in Settings and uses Claude only; Gemini serves the summaries of Literature Search.
      </p>
    ),
  },
  {
    icon: <Search {...i} />,
    title: 'Search Everywhere',
    body: (
      <p>
        Ctrl+K or the sidebar's search button searches the procedures, surgeons, steps, notes and files of your own vault. Published literature is
        searched in Literature Search.
      </p>
    ),
  },
  {
    icon: <Microscope {...i} />,
    title: 'Literature Search',
    body: (
      <p>
        The "Literature" tab at the window's right edge searches PubMed and adds a result to a procedure's Evidence tab. With a Gemini key it also
        summarises what it finds.
      </p>
    ),
  },
  {
    icon: <Upload {...i} />,
    title: 'Templates — Export & Import',
    body: (
      <p>
        The Template button saves a procedure-surgeon pair as a JSON template with its steps, preferences, instruments and implants. Import applies
        a file to that pair, and Borrow Template takes sections from another surgeon's template.
      </p>
    ),
  },
  {
    icon: <Files {...i} />,
    title: 'Import Operative Report',
    body: (
      <p>
        Import a plain-text or .docx operative report with the surgeon panel's Import Operative Report button. Selvane extracts positioning,
        draping, tourniquet use, implants, steps, sutures and post-op notes by local pattern matching — no AI service, and it works offline.
      </p>
    ),
  },
  {
    icon: <Star {...i} />,
    title: 'Favorites',
    body: <p>Starring a procedure in its header pins that procedure-surgeon pair to Favorites in the sidebar.</p>,
  },
  {
    icon: <Cloud {...i} />,
    title: 'Cloud Sync',
    body: (
      <>
        <p>
          A signed-in account syncs across your own devices: procedures, steps, preferences, implant lists, evidence links, videos, notes,
          uploaded files, OR session history, the theme and the last procedure.
        </p>
        <p>The dot in the sidebar is idle, syncing, synced or error. API keys, viewer settings and the links on the Links page stay local. Sync does not share your library with other users.</p>
      </>
    ),
  },
  {
    icon: <HardDrive {...i} />,
    title: 'Saving & Backup',
    body: (
      <p>
        Selvane saves every 5 minutes and when the window closes; Ctrl+S saves at once. Your data lives in a local SQLite database, synced when you
        are signed in. Settings → Backup &amp; Restore saves and restores a copy.
      </p>
    ),
  },
];

/** The accordion's rule: at most one topic open; choosing the open one closes it. */
export function toggleTopic(open: number | null, clicked: number): number | null {
  return open === clicked ? null : clicked;
}
