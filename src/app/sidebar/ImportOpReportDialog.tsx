/** Stands in for the operative-report import until that dialog exists: says so and closes. */
import { InfoModal } from './InfoModal';

export function ImportOpReportDialog({ onClose }: { onClose: () => void }) {
  return (
    <InfoModal title="Import Op Report" message="Importing operative reports is not available in this version yet." onClose={onClose} />
  );
}
