import { TriangleAlert } from "lucide-react";

export function RiquadroErrore({ messaggio }: { messaggio: string }) {
  return (
    <div
      role="alert"
      className="flex gap-3 rounded-lg border border-destructive/40 bg-destructive-background p-4"
    >
      <TriangleAlert className="mt-0.5 size-5 shrink-0 text-destructive" aria-hidden />
      <div className="min-w-0">
        <p className="font-bold text-destructive">Qualcosa non è andato</p>
        <p className="mt-1 text-sm break-words text-destructive">{messaggio}</p>
      </div>
    </div>
  );
}
