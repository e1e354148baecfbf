import { useId } from "react";
import { riga_opzione } from "../lib/opzioni";
import { Switch } from "./ui/switch";

export function OpzioneInterruttore({
  titolo,
  descrizione,
  attivo,
  onCambia,
  bloccato = false,
  ragioneBlocco,
}: {
  titolo: string;
  descrizione: string;
  attivo: boolean | null;
  onCambia: (valore: boolean) => void;
  bloccato?: boolean;
  ragioneBlocco?: string;
}) {
  const id = useId();
  return (
    <div className="flex items-center justify-between gap-4 rounded-lg border bg-card p-4">
      <div className="min-w-0">
        <label htmlFor={id} className="font-bold">
          {titolo}
        </label>
        <p id={`${id}-riga`} className="mt-1 text-sm text-muted-foreground">
          {riga_opzione({ descrizione, attivo, bloccato, ragioneBlocco })}
        </p>
      </div>
      <Switch
        id={id}
        aria-describedby={`${id}-riga`}
        checked={!bloccato && attivo === true}
        disabled={bloccato || attivo === null}
        onCheckedChange={onCambia}
      />
    </div>
  );
}
