/**
 * Looks repeated on every row of a long list, as style-sheet rules: one class
 * rule costs the page far less to apply than the same inline style written
 * out on each row (the engine shares no computed style between elements that
 * carry inline styles, and React writes every property of each one).
 */
import { useInsertionEffect, type CSSProperties } from 'react';

// Numbers React writes without "px".
const UNITLESS = new Set(['fontWeight', 'lineHeight', 'opacity', 'zIndex', 'flex', 'flexGrow', 'flexShrink', 'order']);

/** A look of a style table as a style-sheet rule. */
export function cssRule(selector: string, style: CSSProperties): string {
  const body = Object.entries(style)
    .map(([name, value]) => `${name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`)}: ${typeof value === 'number' && !UNITLESS.has(name) ? `${value}px` : String(value)}`)
    .join('; ');
  return `${selector} { ${body}; }`;
}

const installed = new Set<string>();

/** Puts the named rules in the page once, before the first element that uses them is laid out. */
export function useStyleRules(name: string, rules: string): void {
  useInsertionEffect(() => {
    if (installed.has(name)) return;
    installed.add(name);
    const sheet = document.createElement('style');
    sheet.dataset.styleRules = name;
    sheet.textContent = rules;
    document.head.appendChild(sheet);
  }, [name, rules]);
}
