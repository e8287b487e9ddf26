/** The text field with "+ Add" under a list of a tab: Enter or the button adds what is typed. */
export function AddRow({
  value,
  placeholder,
  onChange,
  onAdd,
}: {
  value: string;
  placeholder: string;
  onChange(value: string): void;
  onAdd(): void;
}) {
  return (
    <div className="step-add">
      <input
        value={value}
        placeholder={placeholder}
        aria-label={placeholder}
        onChange={(e) => onChange(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            onAdd();
          }
        }}
      />
      <button type="button" className="btn" onClick={onAdd}>
        + Add
      </button>
    </div>
  );
}
