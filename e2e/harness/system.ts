/**
 * A stand-in for the desktop's default applications inside a test home: a
 * desktop entry whose program records each address it is asked to open, made
 * the default handler of the given URL schemes through the home's
 * mimeapps.list. GIO, which the app opens links with, picks it from there.
 */
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { TempHome } from './process';

export interface StubOpener {
  /** Every address the system handed to the stub, oldest first. */
  opened(): string[];
}

/** `fileTypes`: MIME types of files ("text/html") the stub also opens. */
export function installStubOpener(home: TempHome, schemes: string[], fileTypes: string[] = []): StubOpener {
  const log = join(home.dir, 'opened.txt');
  const program = join(home.dir, 'stub-opener.sh');
  writeFileSync(program, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`);
  chmodSync(program, 0o755);

  const apps = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  const types = [...schemes.map((s) => `x-scheme-handler/${s}`), ...fileTypes];
  writeFileSync(
    join(apps, 'selvane-e2e-opener.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Test opener', `Exec=${program} %u`, 'NoDisplay=true',
      `MimeType=${types.join(';')};`, ''].join('\n'),
  );
  const defaults = ['[Default Applications]', ...types.map((t) => `${t}=selvane-e2e-opener.desktop`), ''].join('\n');
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'), defaults);
  return {
    opened: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean) : []),
  };
}
