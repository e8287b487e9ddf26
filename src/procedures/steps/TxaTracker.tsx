/** The tranexamic-acid dose tracker: used or not, the two doses, and a prompt for what is still to record. */
import { useStore } from '../../store';
import './steps.css';

export type TxaVariant = 'study' | 'or';

export interface TxaState {
  used: boolean;
  preDose: boolean;
  endDose: boolean;
}

const PROMPTS: Readonly<Record<TxaVariant, { neither: string; preOnly: string }>> = {
  study: {
    neither: 'Confirm doses given: tap Pre-op and End of case above',
    preOnly: 'Pre-op recorded — mark end of case dose when given',
  },
  or: {
    neither: 'Confirm doses administered: tap Pre-op and End of case above',
    preOnly: 'Pre-op dose recorded — remember end of case dose',
  },
};
export const TXA_BOTH_RECORDED = '✓ Both TXA doses recorded';

/** The prompt line while TXA is used; null when none shows (not used, or only the end-of-case dose). */
export function txaPrompt(state: TxaState, variant: TxaVariant): { text: string; done: boolean } | null {
  if (!state.used) return null;
  if (state.preDose && state.endDose) return { text: TXA_BOTH_RECORDED, done: true };
  if (state.preDose) return { text: PROMPTS[variant].preOnly, done: false };
  if (state.endDose) return null;
  return { text: PROMPTS[variant].neither, done: false };
}

export function TxaTracker({ variant = 'study' }: { variant?: TxaVariant }) {
  const txa = useStore((s) => s.txaData);
  const setTxaUsed = useStore((s) => s.setTxaUsed);
  const toggleTxaDose = useStore((s) => s.toggleTxaDose);
  const prompt = txaPrompt(txa, variant);
  const or = variant === 'or';
  return (
    <div className="txa-tracker" data-variant={variant}>
      <div className="txa-row">
        <span className="txa-label">TXA</span>
        <button type="button" className={`txa-pill${txa.used ? ' used' : ''}`} aria-pressed={txa.used} onClick={() => setTxaUsed(!txa.used)}>
          {txa.used ? '✓ Used' : 'Not Used'}
        </button>
        {txa.used ? (
          <>
            <button
              type="button"
              className={`txa-pill dose${txa.preDose ? ' given' : ''}`}
              aria-pressed={txa.preDose}
              title={or ? 'Pre-operative dose given' : undefined}
              onClick={() => toggleTxaDose('preDose')}
            >
              {txa.preDose ? '✓' : '○'} Pre-op
            </button>
            <button
              type="button"
              className={`txa-pill dose${txa.endDose ? ' given' : ''}`}
              aria-pressed={txa.endDose}
              title={or ? 'End of case dose given' : undefined}
              onClick={() => toggleTxaDose('endDose')}
            >
              {txa.endDose ? '✓' : '○'} End of case
            </button>
          </>
        ) : null}
      </div>
      {prompt ? <p className={`txa-prompt${prompt.done ? ' done' : ''}`}>{prompt.text}</p> : null}
    </div>
  );
}
