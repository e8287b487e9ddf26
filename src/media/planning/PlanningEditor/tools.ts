// The editor's tools, stamps and colours, in toolbar order.

export type PlanningToolId = 'select' | 'pen' | 'outline' | 'arrow' | 'line' | 'text';

export interface PlanningTool {
  id: PlanningToolId;
  label: string;
  icon: string;
  hint: string;
}

export const PLANNING_TOOLS: readonly PlanningTool[] = [
  { id: 'select', label: 'Select', icon: '⤢', hint: 'Move / edit objects' },
  { id: 'pen', label: 'Draw', icon: '✎', hint: 'Freehand (reduction vectors)' },
  { id: 'outline', label: 'Outline', icon: '◌', hint: 'Trace a fracture fragment' },
  { id: 'arrow', label: 'Arrow', icon: '↗', hint: 'Reduction maneuver / direction' },
  { id: 'line', label: 'Line', icon: '／', hint: 'Measurement / axis line' },
  { id: 'text', label: 'Label', icon: 'T', hint: 'Text label' },
];

export interface ImplantStamp {
  kind: string;
  label: string;
  /** A new stamp's length is the picture's longer side times this. */
  lengthFactor: number;
}

export const IMPLANT_STAMPS: readonly ImplantStamp[] = [
  { kind: 'screwCortical', label: 'Cortical screw', lengthFactor: 0.16 },
  { kind: 'screwCancellous', label: 'Cancellous screw', lengthFactor: 0.16 },
  { kind: 'screwLocking', label: 'Locking screw', lengthFactor: 0.16 },
  { kind: 'plateLocking', label: 'Locking plate', lengthFactor: 0.26 },
  { kind: 'plateCompression', label: 'Compression plate', lengthFactor: 0.26 },
  { kind: 'nail', label: 'IM Nail', lengthFactor: 0.4 },
  { kind: 'kwire', label: 'K-wire', lengthFactor: 0.34 },
  { kind: 'clampPointed', label: 'Pointed clamp', lengthFactor: 0.28 },
  { kind: 'clampBone', label: 'Bone clamp', lengthFactor: 0.3 },
  { kind: 'clampVerbrugge', label: 'Verbrugge', lengthFactor: 0.32 },
];

export const UNKNOWN_STAMP_LENGTH_FACTOR = 0.24;

export const stampLengthFactor = (kind: string): number =>
  IMPLANT_STAMPS.find((s) => s.kind === kind)?.lengthFactor ?? UNKNOWN_STAMP_LENGTH_FACTOR;

/** Kinds whose size slider reads "Length"; the clamps read "Size". "screw" and "plate" come from older layers. */
export const LENGTH_KINDS: ReadonlySet<string> = new Set([
  'screwCortical', 'screwCancellous', 'screwLocking', 'plateLocking', 'plateCompression', 'nail', 'kwire', 'screw', 'plate',
]);

export const PLANNING_COLORS: readonly string[] = [
  '#ef4444', '#f97316', '#facc15', '#22c55e', '#22d3ee', '#3b82f6', '#a855f7', '#ec4899', '#ffffff', '#111827',
];

export const INITIAL_PLANNING_COLOR = PLANNING_COLORS[0];
