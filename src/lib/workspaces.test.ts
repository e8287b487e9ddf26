// The workspace service's pure parts: invite links and tokens, error texts,
// the newest edit and the "Last edited by" label with a controlled clock.
import { describe, expect, it } from 'vitest';
import {
  buildInviteLink,
  formatEditorLabel,
  formatTimeAgo,
  inviteErrorMessage,
  parseInviteToken,
  pickLatestEdit,
  redeemInvite,
  siteUrl,
} from './workspaces';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const ago = (s: number) => new Date(NOW - s * 1000).toISOString();

describe('invite links', () => {
  it('builds the join link on the configured site', () => {
    expect(buildInviteLink('ab12', 'https://site.example')).toBe('https://site.example/join?invite=ab12');
    expect(buildInviteLink('a b&c', 'https://site.example')).toBe('https://site.example/join?invite=a%20b%26c');
    expect(siteUrl({ VITE_SELVANE_SITE_URL: 'https://maker.example/' })).toBe('https://maker.example');
    expect(siteUrl({})).toBe('http://127.0.0.1:54321/site');
  });

  it.each([
    ['0123456789abcdef', '0123456789abcdef'],
    ['0123456789ABCDEF', '0123456789ABCDEF'],
    ['  0123456789abcdef0123  ', '0123456789abcdef0123'],
    ['0123456789abcde', null],
    ['0123456789abcdeg', null],
    ['', null],
    ['   ', null],
    ['https://site.example/join?invite=feedface00112233', 'feedface00112233'],
    ['selvane://join?invite=feedface00112233', 'feedface00112233'],
    ['https://site.example/join', null],
    ['https://site.example/join?invite=', null],
    ['not a link at all', null],
  ])('%j -> %j', (text, token) => {
    expect(parseInviteToken(text)).toBe(token);
  });

  it('refuses an unparsable link without calling the service', async () => {
    // No client is reachable here: a call would fail, not answer invalid_link.
    expect(await redeemInvite('https://site.example/join')).toEqual({ ok: false, error: 'invalid_link' });
    expect(await redeemInvite('0123456789abcde')).toEqual({ ok: false, error: 'invalid_link' });
  });

  it('maps error words to sentences, unknown words to the general one', () => {
    expect(inviteErrorMessage('invalid_or_revoked')).toBe('This invite link is no longer valid. Ask the workspace admin for a new one.');
    expect(inviteErrorMessage('not_signed_in')).toBe('Sign in before opening an invite link.');
    expect(inviteErrorMessage('invalid_link')).toBe('That does not look like a valid invite link.');
    for (const w of ['toString', 'constructor', 'nope', undefined]) {
      expect(inviteErrorMessage(w)).toBe('Could not join the workspace. Please try again.');
    }
  });
});

describe('last editor', () => {
  it('picks the newest parsable edit; on equal times the first stays', () => {
    expect(
      pickLatestEdit([
        { last_editor_id: 'a', updated_at: ago(300) },
        null,
        { last_editor_id: 'b', updated_at: 'not a time' },
        { last_editor_id: 'c', updated_at: ago(60) },
        { last_editor_id: 'd', updated_at: ago(60) },
        { last_editor_id: 'e', updated_at: null },
      ]),
    ).toEqual({ editorId: 'c', updatedAt: ago(60) });
    expect(pickLatestEdit([{ last_editor_id: null, updated_at: ago(5) }])).toEqual({ editorId: null, updatedAt: ago(5) });
    expect(pickLatestEdit([null, { last_editor_id: 'x', updated_at: '' }])).toBeNull();
  });

  it.each([
    [0, 'just now'],
    [59, 'just now'],
    [60, '1 minute ago'],
    [300, '5 minutes ago'],
    [3599, '59 minutes ago'],
    [3600, '1 hour ago'],
    [7200 + 59, '2 hours ago'],
    [86_400, '1 day ago'],
    [3 * 86_400 + 5, '3 days ago'],
    [-120, 'just now'],
  ])('%i s ago reads %j', (seconds, text) => {
    expect(formatTimeAgo(ago(seconds), NOW)).toBe(text);
  });

  it('has no relative time for a missing or unparsable time', () => {
    expect(formatTimeAgo(null, NOW)).toBeNull();
    expect(formatTimeAgo('yesterday-ish', NOW)).toBeNull();
  });

  const roster = new Map([
    ['u-bob', { name: 'Bob Burns', clinicalRole: 'Resident' }],
    ['u-erin', { name: 'Erin Eze' }],
  ]);
  it.each([
    ['u-me', ago(300), 'Last edited by you · 5 minutes ago'],
    ['u-bob', ago(7200), 'Last edited by Bob Burns · Resident · 2 hours ago'],
    ['u-erin', ago(10), 'Last edited by Erin Eze · just now'],
    ['u-bob', 'garbled', 'Last edited by Bob Burns · Resident'],
    ['u-gone', ago(300), null],
    [null, ago(300), null],
  ])('editor %j at %j', (editorId, updatedAt, label) => {
    expect(formatEditorLabel({ editorId, roster, updatedAt, now: NOW, currentUserId: 'u-me' })).toBe(label);
  });

  it('reads a plain-object roster too, without inherited keys', () => {
    const plain = { 'u-bob': { name: 'Bob Burns', clinicalRole: 'Resident' } };
    expect(formatEditorLabel({ editorId: 'u-bob', roster: plain, updatedAt: ago(60), now: NOW, currentUserId: 'u-me' })).toBe(
      'Last edited by Bob Burns · Resident · 1 minute ago',
    );
    expect(formatEditorLabel({ editorId: 'constructor', roster: plain, updatedAt: ago(60), now: NOW, currentUserId: 'u-me' })).toBeNull();
  });
});
