import { cn } from "../lib/utils";

export function IndicatorePasso({ passo }: { passo: 1 | 2 | 3 }) {
  return (
    <div>
      <div className="flex gap-2">
        {[1, 2, 3].map((n) => (
          <div
            key={n}
            data-pieno={n <= passo}
            className={cn("h-1 flex-1 rounded-full", n <= passo ? "bg-primary" : "bg-border")}
          />
        ))}
      </div>
      <p className="mt-2 text-xs font-bold tracking-wide text-muted-foreground">{`PASSO ${passo} DI 3`}</p>
    </div>
  );
}
