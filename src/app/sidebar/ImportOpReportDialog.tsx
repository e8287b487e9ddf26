/** The sidebar's "Import Op Report" action opens the operative-report import. */
import { ImportOperativeReport } from '../../transfer/opreport/ImportOperativeReport';

export function ImportOpReportDialog({ onClose }: { onClose: () => void }) {
  return <ImportOperativeReport onClose={onClose} />;
}
