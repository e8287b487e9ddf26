/**
 * The soft lock that keeps two members of a program off the same field: each
 * member announces what they edit in the program's presence, and a field that
 * another member announced recently is shown as locked. It is advisory: it
 * never stops a save.
 */
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { PresenceEntry } from '../../lib/realtime';
import { useStore } from '../../store';

/** A claim older than this no longer locks. */
export const EDIT_LOCK_STALE_MS = 120_000;
/** A held claim is announced again this often, so it never ages out while the user edits. */
export const EDIT_LOCK_HEARTBEAT_MS = Math.floor(EDIT_LOCK_STALE_MS / 3);
/** How often the lock's clock moves on. */
export const EDIT_LOCK_CLOCK_MS = 15_000;

export interface LockHolder {
  userId: string;
  name: string;
}

export interface LockQuery {
  presence: readonly PresenceEntry[];
  entity: string;
  entityId: unknown;
  field: string | null | undefined;
  selfId: string | null | undefined;
  now: number;
  staleMs?: number;
}

/** The member holding the field: the earliest recent claim of another member, or null. */
export function findFieldLockHolder({ presence, entity, entityId, field, selfId, now, staleMs = EDIT_LOCK_STALE_MS }: LockQuery): LockHolder | null {
  if (!field) return null;
  const id = String(entityId);
  const atOf = (p: PresenceEntry) => p.editing?.at ?? 0;
  const claims = presence.filter((p) => {
    const t = p.editing;
    return (
      !!t?.field &&
      p.userId !== selfId &&
      t.entity === entity &&
      String(t.entityId) === id &&
      t.field === field &&
      now - atOf(p) <= staleMs
    );
  });
  if (claims.length === 0) return null;
  const first = [...claims].sort((a, b) => atOf(a) - atOf(b))[0];
  return { userId: first.userId, name: first.name };
}

export interface FieldEditLockArgs {
  entity: string;
  entityId: unknown;
  field: string | null | undefined;
}

export interface FieldEditLock {
  lockedBy: LockHolder | null;
  claim(): void;
  release(): void;
}

const idText = (id: unknown) => (id === null || id === undefined ? '' : String(id));

/** The lock of one field (see the module note); active in program scope with an id and a field only. */
export function useFieldEditLock({ entity, entityId, field }: FieldEditLockArgs): FieldEditLock {
  const id = idText(entityId);
  const inProgram = useStore((s) => s.activeScope === 'workspace');
  const presence = useStore((s) => s.workspacePresence);
  const selfId = useStore((s) => s.authUser?.id ?? null);
  const active = inProgram && id !== '' && !!field;

  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), EDIT_LOCK_CLOCK_MS);
    return () => clearInterval(timer);
  }, []);

  const lockedBy = active ? findFieldLockHolder({ presence, entity, entityId: id, field, selfId, now }) : null;
  const latest = useRef({ active, lockedBy, entity, id, field });
  useLayoutEffect(() => {
    latest.current = { active, lockedBy, entity, id, field };
  });

  const held = useRef(false);
  const [isHeld, setHeld] = useState(false);

  const announce = useCallback((withField: boolean) => {
    const { entity: e, id: i, field: f } = latest.current;
    useStore.getState().setEditingTarget(withField ? { entity: e, entityId: i, field: f, at: Date.now() } : { entity: e, entityId: i });
  }, []);

  const claim = useCallback(() => {
    const { active: on, lockedBy: holder } = latest.current;
    if (!on || holder || held.current) return;
    held.current = true;
    setHeld(true);
    announce(true);
  }, [announce]);

  const release = useCallback(() => {
    if (!held.current) return;
    held.current = false;
    setHeld(false);
    if (latest.current.active) announce(false);
  }, [announce]);

  useEffect(() => {
    if (!isHeld || !active) return;
    const timer = setInterval(() => announce(true), EDIT_LOCK_HEARTBEAT_MS);
    return () => clearInterval(timer);
  }, [isHeld, active, announce]);

  // Going away, or moving to another entity, while held: the user stays on the entity they were on.
  useEffect(
    () => () => {
      if (!held.current) return;
      held.current = false;
      setHeld(false);
      useStore.getState().setEditingTarget({ entity, entityId: id });
    },
    [entity, id],
  );

  return { lockedBy, claim, release };
}

/** The lock as its callers name it. */
export const fieldEditLock = useFieldEditLock;
