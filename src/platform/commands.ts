/**
 * Every native command the page calls, with its argument and result types.
 * `invoke` (./bridge) infers both from the command name; nothing else in
 * src/ talks to the transport.
 *
 * Commands whose content travels as a raw body (fs write_file and
 * write_text_file, image encode_png) take `data` here; the bridge client
 * sends it as the body with the other arguments as headers.
 */
import type { Channel } from './bridge';

/** Folder numbers of `baseDir` / `directory` (the native side documents the mapping). */
export const BaseDirectory = {
  Audio: 1,
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Document: 6,
  Download: 7,
  Picture: 8,
  Public: 9,
  Video: 10,
  Temp: 12,
  AppConfig: 13,
  AppData: 14,
  AppLocalData: 15,
  AppCache: 16,
  AppLog: 17,
  Desktop: 18,
  Executable: 19,
  Font: 20,
  Home: 21,
  Runtime: 22,
  Template: 23,
} as const;
export type BaseDirectory = (typeof BaseDirectory)[keyof typeof BaseDirectory];

// ---- sql
/** "sqlite:<file name>", a file in the app's configuration folder. */
export type DbName = `sqlite:${string}`;
export type SqlValue = string | number | boolean | null;
/** A row keyed by column: integers and reals as numbers, blobs as byte arrays. */
export type SqlRow = Record<string, string | number | number[] | null>;
interface SqlQuery {
  db: DbName;
  query: string;
  /** Bound to "?" / "$1"… in order; booleans are stored as 1/0. */
  values?: SqlValue[];
}

/** One statement of a run; a failing required one undoes the whole run. */
export interface SqlRunItem {
  query: string;
  values?: SqlValue[];
  required?: boolean;
}

// ---- fs
export interface FsOptions {
  baseDir?: BaseDirectory;
}
export interface FsDirOptions extends FsOptions {
  recursive?: boolean;
}
export interface FsWriteOptions extends FsOptions {
  append?: boolean;
  create?: boolean;
  createNew?: boolean;
}
export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since the epoch. */
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
}
export interface DirEntry {
  name: string;
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

// ---- dialog
export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  multiple?: boolean;
  directory?: boolean;
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}
export interface SaveDialogOptions {
  title?: string;
  defaultPath?: string;
  filters?: DialogFilter[];
}
/**
 * What `plugin:dialog|message` answers for its buttons: the pressed button's
 * label. The native side writes the same texts (kDialogOkLabel, kDialogCancelLabel).
 */
export const DIALOG_OK_LABEL = 'Ok';
export const DIALOG_CANCEL_LABEL = 'Cancel';
/**
 * A confirmation's buttons named for what they do: `ok` the action
 * ("Delete"), `cancel` the way back ("Cancel" when absent). The two differ;
 * Escape and closing the box answer `cancel`.
 */
export interface NamedButtons {
  ok: string;
  cancel?: string;
}
export interface MessageDialogArgs {
  message: string;
  title?: string;
  kind?: 'info' | 'warning' | 'error';
  /** "OkCancel", named buttons, or absent for a single OK button. */
  buttons?: 'OkCancel' | NamedButtons;
}

// ---- windows
export interface WebviewWindowOptions {
  label: string;
  url: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
  center?: boolean;
}
/** Delivered to a listener: the event's name, the listener's id and the payload. */
export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

// ---- updater
export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

// ---- http
export interface HttpClientConfig {
  method: string;
  url: string;
  headers: [string, string][];
  data: number[] | null;
}
export interface HttpResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

// ---- call_claude
export interface ClaudeRequest {
  api_key: string;
  messages: unknown[];
  system: string;
}
export interface ClaudeResponse {
  content: string;
}

type NoArgs = Record<string, never>;
interface Cmd<A, R> {
  args: A;
  result: R;
}

export interface NativeCommands {
  'plugin:sql|load': Cmd<{ db: DbName }, DbName>;
  'plugin:sql|select': Cmd<SqlQuery, SqlRow[]>;
  /** [rows affected, last insert id] */
  'plugin:sql|execute': Cmd<SqlQuery, [number, number]>;
  /** Runs the items in one transaction; each item's error text, or null where it ran. */
  'plugin:sql|execute_all': Cmd<{ db: DbName; items: SqlRunItem[] }, (string | null)[]>;
  'plugin:sql|close': Cmd<{ db?: DbName }, boolean>;

  /** The account's vault secret on this device (64 hex digits), created on first use. */
  'plugin:secret|get_or_create': Cmd<{ account: string }, string>;

  'plugin:fs|read_file': Cmd<{ path: string; options?: FsOptions }, ArrayBuffer>;
  'plugin:fs|read_text_file': Cmd<{ path: string; options?: FsOptions }, string>;
  'plugin:fs|write_file': Cmd<{ path: string; data: Uint8Array | ArrayBuffer; options?: FsWriteOptions }, null>;
  'plugin:fs|write_text_file': Cmd<{ path: string; data: string; options?: FsWriteOptions }, null>;
  'plugin:fs|copy_file': Cmd<
    { fromPath: string; toPath: string; options?: { fromPathBaseDir?: BaseDirectory; toPathBaseDir?: BaseDirectory } },
    null
  >;
  'plugin:fs|mkdir': Cmd<{ path: string; options?: FsDirOptions }, null>;
  'plugin:fs|remove': Cmd<{ path: string; options?: FsDirOptions }, null>;
  'plugin:fs|stat': Cmd<{ path: string; options?: FsOptions }, FileInfo>;
  'plugin:fs|exists': Cmd<{ path: string; options?: FsOptions }, boolean>;
  'plugin:fs|read_dir': Cmd<{ path: string; options?: FsOptions }, DirEntry[]>;

  /** The PNG file of raw RGBA pixels (a canvas's getImageData), `width` x `height`. */
  'plugin:image|encode_png': Cmd<{ data: Uint8Array | Uint8ClampedArray; width: number; height: number }, ArrayBuffer>;

  'plugin:path|resolve_directory': Cmd<{ directory: BaseDirectory; path?: string }, string>;
  'plugin:path|join': Cmd<{ paths: string[] }, string>;
  'plugin:path|resolve': Cmd<{ paths: string[] }, string>;
  'plugin:path|normalize': Cmd<{ path: string }, string>;
  'plugin:path|basename': Cmd<{ path: string; ext?: string }, string>;
  'plugin:path|dirname': Cmd<{ path: string }, string>;
  'plugin:path|extname': Cmd<{ path: string }, string>;
  'plugin:path|is_absolute': Cmd<{ path: string }, boolean>;

  'plugin:dialog|open': Cmd<{ options: OpenDialogOptions }, string | string[] | null>;
  'plugin:dialog|save': Cmd<{ options: SaveDialogOptions }, string | null>;
  /** The pressed button's label. */
  'plugin:dialog|message': Cmd<MessageDialogArgs, string>;

  'plugin:shell|open': Cmd<{ path: string; with?: string }, null>;

  /** `handler`: a callback id from the bridge; answers the listener's id. */
  'plugin:event|listen': Cmd<{ event: string; target?: string; handler: number }, number>;
  'plugin:event|unlisten': Cmd<{ event: string; eventId: number }, null>;
  'plugin:event|emit': Cmd<{ event: string; payload?: unknown }, null>;
  'plugin:event|emit_to': Cmd<{ target: string; event: string; payload?: unknown }, null>;

  /** Destroys the window without a close request. */
  'plugin:window|destroy': Cmd<{ label: string }, null>;
  'plugin:window|title': Cmd<{ label: string }, string>;
  'plugin:window|inner_size': Cmd<{ label: string }, { width: number; height: number }>;
  'plugin:window|outer_size': Cmd<{ label: string }, { width: number; height: number }>;
  'plugin:window|inner_position': Cmd<{ label: string }, { x: number; y: number }>;
  'plugin:window|outer_position': Cmd<{ label: string }, { x: number; y: number }>;
  'plugin:window|scale_factor': Cmd<{ label: string }, number>;
  'plugin:window|is_visible': Cmd<{ label: string }, boolean>;
  'plugin:window|is_focused': Cmd<{ label: string }, boolean>;
  'plugin:window|is_maximized': Cmd<{ label: string }, boolean>;
  'plugin:window|is_minimized': Cmd<{ label: string }, boolean>;
  'plugin:window|is_fullscreen': Cmd<{ label: string }, boolean>;
  'plugin:window|is_resizable': Cmd<{ label: string }, boolean>;
  'plugin:window|is_decorated': Cmd<{ label: string }, boolean>;
  'plugin:window|get_all_windows': Cmd<NoArgs, string[]>;
  'plugin:webview|create_webview_window': Cmd<{ options: WebviewWindowOptions }, null>;
  'plugin:webview|get_all_webviews': Cmd<NoArgs, { label: string; windowLabel: string }[]>;
  /** Prints a whole HTML page to a PDF file at `path` (a path chosen in the save dialog). */
  'plugin:webview|print_to_pdf': Cmd<{ html: string; path: string }, null>;

  'plugin:app|name': Cmd<NoArgs, string>;
  'plugin:app|version': Cmd<NoArgs, string>;
  'plugin:app|identifier': Cmd<NoArgs, string>;
  'plugin:app|bundle_type': Cmd<NoArgs, string | null>;
  /** The version of the native shell itself. */
  'plugin:app|shell_version': Cmd<NoArgs, string>;

  'plugin:updater|check': Cmd<NoArgs, UpdateMetadata | null>;
  'plugin:updater|download_and_install': Cmd<{ rid: number; onEvent: Channel<DownloadEvent> }, null>;
  'plugin:process|restart': Cmd<NoArgs, null>;

  /** Answers the request id. */
  'plugin:http|fetch': Cmd<{ clientConfig: HttpClientConfig }, number>;
  'plugin:http|fetch_send': Cmd<{ rid: number }, HttpResponseHead>;
  /** The next chunk; its last byte is 1 at the end of the body. */
  'plugin:http|fetch_read_body': Cmd<{ rid: number; streamChannel?: Channel<ArrayBuffer | number[]> }, ArrayBuffer>;
  'plugin:http|fetch_cancel': Cmd<{ rid: number }, null>;
  'plugin:http|fetch_cancel_body': Cmd<{ rid: number }, null>;

  'plugin:deep-link|get_current': Cmd<NoArgs, string[] | null>;

  call_claude: Cmd<{ request: ClaudeRequest }, ClaudeResponse>;
}

export type CommandName = keyof NativeCommands;
export type CommandArgs<K extends CommandName> = NativeCommands[K]['args'];
export type CommandResult<K extends CommandName> = NativeCommands[K]['result'];
