import {
  FolderCog,
  FolderTree,
  History,
  LayoutDashboard,
  Search,
  Settings,
  type LucideIcon,
} from "lucide-react";
import type { ReactNode } from "react";
import { apri_sito_quorlex } from "../comandi";
import { cn } from "../lib/utils";
import { AvvisoAggiornamento } from "./AvvisoAggiornamento";

export type Sezione = "dashboard" | "storico" | "ricerca" | "cartelle" | "impostazioni";

export const SEZIONI: { id: Sezione; etichetta: string; icona: LucideIcon }[] = [
  { id: "dashboard", etichetta: "Dashboard", icona: LayoutDashboard },
  { id: "storico", etichetta: "Storico", icona: History },
  { id: "ricerca", etichetta: "Cerca file", icona: Search },
  { id: "cartelle", etichetta: "Cartelle", icona: FolderTree },
  { id: "impostazioni", etichetta: "Impostazioni", icona: Settings },
];

// The address that apri_sito_quorlex opens, shown as the link's label.
const SITO_PRODUTTORE = "https://velmasta.app";

interface PropsBarra {
  sezione: Sezione;
  onSezione: (sezione: Sezione) => void;
  autostartAttivo: boolean;
  versione: string;
}

export function BarraLaterale({ sezione, onSezione, autostartAttivo, versione }: PropsBarra) {
  return (
    <aside className="flex w-60 shrink-0 flex-col border-r bg-background">
      <div className="flex items-center gap-3 p-4">
        <div className="flex size-9 items-center justify-center rounded-lg bg-accent">
          <FolderCog className="size-5 text-primary" aria-hidden />
        </div>
        <div>
          <p className="leading-tight font-bold">Velmasta</p>
          <p className="text-xs text-muted-foreground">Assistente file</p>
        </div>
      </div>
      <nav className="flex flex-col gap-1 px-3 py-2">
        {SEZIONI.map(({ id, etichetta, icona: Icona }) => {
          const scelta = id === sezione;
          return (
            <button
              key={id}
              type="button"
              aria-current={scelta ? "page" : undefined}
              onClick={() => onSezione(id)}
              className={cn(
                "flex items-center gap-3 rounded-md px-3 py-2 text-left text-sm transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
                scelta
                  ? "bg-accent font-medium text-accent-foreground"
                  : "text-muted-foreground hover:bg-muted hover:text-foreground",
              )}
            >
              <Icona className={cn("size-4 shrink-0", scelta && "text-primary")} aria-hidden />
              <span className="flex-1">{etichetta}</span>
              {scelta && <span className="size-1.5 rounded-full bg-primary" aria-hidden />}
            </button>
          );
        })}
      </nav>
      <div className="mt-auto flex flex-col gap-1 p-4 text-xs">
        <div className="flex items-center gap-2">
          <span
            aria-hidden
            className={cn(
              "size-2 rounded-full",
              autostartAttivo ? "bg-primary ring-4 ring-primary/20" : "bg-muted-foreground/50",
            )}
          />
          <span className="text-sm font-bold">{autostartAttivo ? "Attivo" : "In pausa"}</span>
        </div>
        <p className="text-muted-foreground">{`Velmasta ${versione}`}</p>
        <div className="mt-2 border-t pt-2 text-muted-foreground">
          <p>Powered by Quorlex</p>
          <button
            type="button"
            className="text-primary underline-offset-4 hover:underline"
            onClick={() => apri_sito_quorlex().catch(() => {})}
          >
            {SITO_PRODUTTORE}
          </button>
        </div>
      </div>
    </aside>
  );
}

// The everyday frame: the sidebar, and the main area with the update banner above the section.
// Only the main area scrolls.
export function CornicePrincipale({ children, ...barra }: PropsBarra & { children: ReactNode }) {
  return (
    <div className="flex h-screen overflow-hidden">
      <BarraLaterale {...barra} />
      <main className="flex min-w-0 flex-1 flex-col overflow-y-auto bg-page">
        <AvvisoAggiornamento />
        {children}
      </main>
    </div>
  );
}
