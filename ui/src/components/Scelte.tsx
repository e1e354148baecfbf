import { cn } from "../lib/utils";

function classi_chip(scelto: boolean) {
  return cn(
    "rounded-full border px-3 py-1.5 text-sm transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
    scelto ? "border-primary bg-accent text-accent-foreground" : "bg-background hover:bg-muted",
  );
}

export function SceltaSingola({
  opzioni,
  valore,
  onScegli,
}: {
  opzioni: [valore: string, etichetta: string][];
  valore: string;
  onScegli: (valore: string) => void;
}) {
  return (
    <div className="flex flex-wrap gap-2">
      {opzioni.map(([v, etichetta]) => (
        <button
          key={v}
          type="button"
          aria-pressed={v === valore}
          className={classi_chip(v === valore)}
          onClick={() => onScegli(v)}
        >
          {etichetta}
        </button>
      ))}
    </div>
  );
}

export function SceltaMultipla({
  valori,
  selezionati,
  onToggle,
  ordinato = false,
}: {
  valori: string[];
  selezionati: string[];
  onToggle: (valore: string) => void;
  ordinato?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-2">
      {valori.map((v) => {
        const posizione = selezionati.indexOf(v);
        return (
          <button
            key={v}
            type="button"
            aria-pressed={posizione >= 0}
            className={classi_chip(posizione >= 0)}
            onClick={() => onToggle(v)}
          >
            {v}
            {ordinato && posizione >= 0 && (
              <>
                {" "}
                <span className="ml-0.5 text-xs opacity-60">{posizione + 1}</span>
              </>
            )}
          </button>
        );
      })}
    </div>
  );
}
