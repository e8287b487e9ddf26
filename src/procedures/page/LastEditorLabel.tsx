/** "Last edited by …" of a procedure in a program, asked once per scope, program and procedure while online. */
import { useEffect, useState } from 'react';
import { formatEditorLabel, procedureEditor, type EditorInfo } from '../../lib/workspaces';
import { useStore } from '../../store';

function useOnline(): boolean {
  const [online, setOnline] = useState(() => typeof navigator === 'undefined' || navigator.onLine !== false);
  useEffect(() => {
    const on = () => setOnline(true);
    const off = () => setOnline(false);
    window.addEventListener('online', on);
    window.addEventListener('offline', off);
    return () => {
      window.removeEventListener('online', on);
      window.removeEventListener('offline', off);
    };
  }, []);
  return online;
}

interface Answer {
  programId: string;
  procId: string;
  info: EditorInfo | null;
  /** When the answer came: the age shown is counted from it. */
  at: number;
}

export function LastEditorLabel({ entityId }: { entityId: string | null | undefined }) {
  const scope = useStore((s) => s.activeScope);
  const programId = useStore((s) => s.activeWorkspaceId);
  const roster = useStore((s) => s.workspaceMembers);
  const selfId = useStore((s) => s.authUser?.id ?? null);
  const online = useOnline();
  const [answer, setAnswer] = useState<Answer | null>(null);
  const active = scope === 'workspace' && !!programId && !!entityId;

  useEffect(() => {
    if (!active || !online || !programId || !entityId) return;
    let live = true;
    procedureEditor(programId, entityId).then(
      (info) => live && setAnswer({ programId, procId: entityId, info, at: Date.now() }),
      () => undefined, // no answer: the label stays as it was
    );
    return () => {
      live = false;
    };
    // Asked once per scope, program and procedure; going online again asks anew.
  }, [active, scope, programId, entityId, online]);

  if (!active || !online || !answer || answer.programId !== programId || answer.procId !== entityId || !answer.info) return null;
  const text = formatEditorLabel({
    editorId: answer.info.editorId,
    updatedAt: answer.info.updatedAt,
    roster,
    now: answer.at,
    currentUserId: selfId,
  });
  if (!text) return null;
  return (
    <span className="last-editor-label" title={text}>
      {text}
    </span>
  );
}
