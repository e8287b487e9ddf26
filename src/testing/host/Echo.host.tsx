import type { HostProps } from './main';

/** Shows its parameters: lets the harness check the host page itself. */
export default function Echo({ params }: HostProps) {
  return <pre aria-label="parameters">{JSON.stringify(Object.fromEntries(params))}</pre>;
}
