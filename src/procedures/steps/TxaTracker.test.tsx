// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { resetStore } from '../../ui/testing/store';
import { click, mount, unmountAll } from '../../ui/testing/dom';
import { useStore, type TxaDose } from '../../store';
import { TxaTracker, txaPrompt, type TxaState } from './TxaTracker';

afterEach(unmountAll);

describe('the prompt line', () => {
  const NONE = null;
  it.each<[string, TxaState, string | null, string | null]>([
    ['not used', { used: false, preDose: true, endDose: true }, NONE, NONE],
    ['neither dose', { used: true, preDose: false, endDose: false }, 'Confirm doses given: tap Pre-op and End of case above', 'Confirm doses administered: tap Pre-op and End of case above'],
    ['pre-op only', { used: true, preDose: true, endDose: false }, 'Pre-op recorded — mark end of case dose when given', 'Pre-op dose recorded — remember end of case dose'],
    ['both', { used: true, preDose: true, endDose: true }, '✓ Both TXA doses recorded', '✓ Both TXA doses recorded'],
    ['end of case only', { used: true, preDose: false, endDose: true }, NONE, NONE],
  ])('%s', (_, state, study, or) => {
    expect(txaPrompt(state, 'study')?.text ?? null).toBe(study);
    expect(txaPrompt(state, 'or')?.text ?? null).toBe(or);
  });
});

describe('the tracker', () => {
  /** The store's TXA state with the actions as the store has them, in memory. */
  function withTxa(start: TxaState) {
    resetStore(
      { txaData: start },
      {
        setTxaUsed: (used: boolean) =>
          useStore.setState((s) => ({ txaData: used ? { ...s.txaData, used } : { used: false, preDose: false, endDose: false } })),
        toggleTxaDose: (dose: TxaDose) => useStore.setState((s) => ({ txaData: { ...s.txaData, [dose]: !s.txaData[dose] } })),
      },
    );
  }
  const button = (c: HTMLElement, text: string) => [...c.querySelectorAll('button')].find((b) => b.textContent === text)!;

  it('turning TXA off and on again shows both doses as not recorded; the OR variant names the doses', () => {
    withTxa({ used: true, preDose: true, endDose: false });
    const { container } = mount(<TxaTracker variant="or" />);
    expect(button(container, '✓ Pre-op').title).toBe('Pre-operative dose given');
    expect(button(container, '○ End of case').title).toBe('End of case dose given');
    click(button(container, '✓ Used'));
    expect(container.querySelectorAll('button')).toHaveLength(1);
    expect(container.querySelector('.txa-prompt')).toBeNull();
    click(button(container, 'Not Used'));
    expect(button(container, '○ Pre-op')).toBeTruthy();
    expect(button(container, '○ End of case')).toBeTruthy();
    click(button(container, '○ End of case'));
    expect(container.querySelector('.txa-prompt')).toBeNull();
    click(button(container, '○ Pre-op'));
    expect(container.querySelector('.txa-prompt.done')?.textContent).toBe('✓ Both TXA doses recorded');
  });
});
