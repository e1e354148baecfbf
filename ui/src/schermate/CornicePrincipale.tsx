import type { ReactNode } from "react";
import { cn } from "../lib/utils";
import { AvvisoAggiornamento } from "./AvvisoAggiornamento";

export type Sezione = "dashboard" | "storico" | "ricerca" | "cartelle" | "impostazioni";

export const SEZIONI: { id: Sezione; etichetta: string }[] = [
  { id: "dashboard", etichetta: "Dashboard" },
  { id: "storico", etichetta: "Storico" },
  { id: "ricerca", etichetta: "Cerca file" },
  { id: "cartelle", etichetta: "Cartelle" },
  { id: "impostazioni", etichetta: "Impostazioni" },
];

// The everyday frame: the sidebar, and the main area with the update banner above the section.
export function CornicePrincipale({
  sezione,
  onSezione,
  autostartAttivo,
  versione,
  children,
}: {
  sezione: Sezione;
  onSezione: (sezione: Sezione) => void;
  autostartAttivo: boolean;
  versione: string;
  children: ReactNode;
}) {
  return (
    <div className="flex h-screen overflow-hidden">
      <aside className="flex w-60 shrink-0 flex-col border-r bg-background p-4">
        <p className="font-bold">Velmasta</p>
        <nav className="mt-6 flex flex-col gap-1">
          {SEZIONI.map(({ id, etichetta }) => (
            <button
              key={id}
              type="button"
              aria-current={id === sezione ? "page" : undefined}
              onClick={() => onSezione(id)}
              className={cn(
                "rounded-md px-3 py-2 text-left text-sm",
                id === sezione
                  ? "bg-accent font-medium text-accent-foreground"
                  : "text-muted-foreground hover:bg-muted",
              )}
            >
              {etichetta}
            </button>
          ))}
        </nav>
        <div className="mt-auto text-sm">
          <p className="font-bold">{autostartAttivo ? "Attivo" : "In pausa"}</p>
          <p className="text-muted-foreground">{`Velmasta ${versione}`}</p>
        </div>
      </aside>
      <main className="flex-1 overflow-y-auto">
        <AvvisoAggiornamento />
        {children}
      </main>
    </div>
  );
}
