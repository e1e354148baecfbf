import { ChevronRight } from "lucide-react";

export function Contatore({
  numero,
  etichetta,
  vaiA,
  onClick,
}: {
  numero: number;
  etichetta: string;
  vaiA: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      title={`Apri ${vaiA}`}
      aria-label={`${numero} ${etichetta} — apri ${vaiA}`}
      onClick={onClick}
      className="flex flex-col items-start rounded-xl border bg-card p-4 text-left shadow-sm transition-colors outline-none hover:border-primary/40 hover:bg-accent focus-visible:ring-[3px] focus-visible:ring-ring/50"
    >
      <span className="flex w-full items-center justify-between gap-2">
        <span className="text-3xl font-bold">{numero}</span>
        <ChevronRight className="size-4 text-muted-foreground" aria-hidden />
      </span>
      <span className="mt-1 text-xs text-muted-foreground">{etichetta}</span>
    </button>
  );
}
