import { Button } from "../components/ui/button";

export function SezioneImpostazioni({
  onRifaiIntervista,
}: {
  onRifaiIntervista: () => void;
  onAutostartCambiato: (attivo: boolean) => void;
}) {
  return (
    <div className="mx-auto max-w-3xl p-8">
      <h1 className="text-2xl font-bold">Impostazioni</h1>
      <div className="mt-6 flex items-center justify-between rounded-lg border p-4">
        <p className="font-bold">Rifai l'intervista</p>
        <Button variant="outline" onClick={onRifaiIntervista}>
          Apri
        </Button>
      </div>
    </div>
  );
}
