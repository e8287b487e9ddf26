/// <reference lib="webworker" />
// Reads one legacy .doc and answers its body text (see legacyDoc.ts).
import type { LegacyDocReply } from './legacyDoc';
import { extractLegacyDocText } from './legacyDocExtract';

self.onmessage = async (event: MessageEvent<{ bytes: Uint8Array }>) => {
  let reply: LegacyDocReply;
  try {
    reply = { ok: true, text: await extractLegacyDocText(event.data.bytes) };
  } catch (e) {
    reply = { ok: false, error: e instanceof Error ? e.message : String(e) };
  }
  self.postMessage(reply);
};
