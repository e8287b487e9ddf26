/* global window, document, fetch */
// Shared helpers of the site pages: the backend address and public key come from /site/config.js.
const cloud = window.SELVANE_CLOUD;

function show(id, text, kind) {
  const el = document.getElementById(id);
  el.textContent = text;
  el.className = kind;
}

async function authCall(method, path, body, token) {
  const res = await fetch(`${cloud.url}/auth/v1/${path}`, {
    method,
    headers: {
      apikey: cloud.anonKey,
      Authorization: `Bearer ${token || cloud.anonKey}`,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(body),
  });
  const data = await res.json().catch(() => ({}));
  if (!res.ok) throw new Error(data.msg || data.message || 'The request failed. Please try again.');
  return data;
}

window.selvaneSite = { show, authCall };
