export function SezioneRicerca() {
  return (
    <div className="mx-auto max-w-4xl p-8">
      <h1 className="text-2xl font-bold">Cerca file</h1>
    </div>
  );
}
