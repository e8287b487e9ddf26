export function App() {
  return (
    <main>
      <h1>Selvane</h1>
    </main>
  );
}
