/// <reference lib="webworker" />
// Checks one .docx against the inflation limits and answers (see docxGuard.ts).
import { checkDocxBytes, DocxRefused, DOCX_DAMAGED, type DocxCheckReply } from './docxGuard';

self.onmessage = async (event: MessageEvent<{ bytes: Uint8Array }>) => {
  let reply: DocxCheckReply;
  try {
    await checkDocxBytes(event.data.bytes);
    reply = { ok: true };
  } catch (e) {
    reply = { ok: false, error: e instanceof DocxRefused ? e.message : DOCX_DAMAGED };
  }
  self.postMessage(reply);
};
