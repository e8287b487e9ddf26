import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import './styles/index.css';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

// The page's inline script makes this copy before any module runs; repeated
// here for a document that was loaded without it.
if (window.ipcBridge && !window.ipcBridgeAlias) window.ipcBridgeAlias = window.ipcBridge;
