import { ChevronDown, ChevronRight, FileText, Folder, FolderOpen } from "lucide-react";
import { useMemo, useState } from "react";
import { Button } from "../components/ui/button";
import { Card } from "../components/ui/card";
import { ScrollArea } from "../components/ui/scroll-area";
import { costruisci_albero, type Nodo } from "../lib/albero";
import { ultimo_pezzo } from "../lib/percorsi";
import { cartella_o_cartelle } from "../lib/testi";
import type { PianoVelmasto } from "../tipi";

export function NodoAlbero({ node, depth }: { node: Nodo; depth: number }) {
  const [aperto, setAperto] = useState(depth === 0);
  const figli = [...node.figli.values()];
  const Icona = aperto ? FolderOpen : Folder;
  const Freccia = aperto ? ChevronDown : ChevronRight;
  return (
    <div>
      <button
        type="button"
        aria-expanded={aperto}
        onClick={() => setAperto(!aperto)}
        style={{ paddingLeft: `${depth * 1.25 + 0.25}rem` }}
        className="flex w-full items-center gap-1.5 rounded-md py-1 pr-2 text-left text-sm hover:bg-muted"
      >
        <Freccia className="size-4 shrink-0 text-muted-foreground" aria-hidden />
        <Icona className="size-4 shrink-0 text-primary" aria-hidden />
        <span className="truncate font-medium">{node.nome}</span>
        <span className="shrink-0 text-xs text-muted-foreground">
          {`${figli.length} ${cartella_o_cartelle(figli.length)}, ${node.file.length} file`}
        </span>
      </button>
      {aperto && (
        <div>
          {figli.map((figlio) => (
            <NodoAlbero key={figlio.nome} node={figlio} depth={depth + 1} />
          ))}
          {node.file.map((s, i) => (
            <div
              key={i}
              title={`da: ${s.origine}`}
              style={{ paddingLeft: `${(depth + 1) * 1.25 + 1.5}rem` }}
              className="flex items-center gap-1.5 py-0.5 pr-2 text-sm"
            >
              <FileText className="size-4 shrink-0 text-muted-foreground" aria-hidden />
              <span className="min-w-0 truncate">{ultimo_pezzo(s.origine)}</span>
              <span className="ml-auto max-w-[45%] shrink-0 truncate text-xs text-muted-foreground">
                {s.motivo}
              </span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

export function AnteprimaPiano({
  plan,
  onSave,
  saving,
  savedPath,
  onExecute,
  executing,
}: {
  plan: PianoVelmasto;
  onSave: () => void;
  saving: boolean;
  savedPath: string | null;
  onExecute: () => void;
  executing: boolean;
}) {
  const albero = useMemo(() => costruisci_albero(plan), [plan]);
  const cartelle = plan.cartelle.length;
  return (
    <div className="flex flex-col gap-6">
      <header>
        <h1 className="text-2xl font-bold">Il piano di velmasto</h1>
        <p className="text-sm text-muted-foreground">
          {`${plan.spostamenti.length} file in ${cartelle} ${cartella_o_cartelle(cartelle)}`}
        </p>
      </header>
      <Card className="py-2">
        <ScrollArea className="max-h-72 px-2">
          {[...albero.figli.values()].map((nodo) => (
            <NodoAlbero key={nodo.nome} node={nodo} depth={0} />
          ))}
        </ScrollArea>
      </Card>
      <div className="flex gap-2">
        <Button disabled={executing} onClick={onExecute}>
          {executing ? "Sto spostando…" : "Sistema i file"}
        </Button>
        <Button variant="outline" disabled={saving} onClick={onSave}>
          {saving ? "Salvataggio…" : "Salva il piano"}
        </Button>
      </div>
      {savedPath !== null && (
        <p className="text-xs text-muted-foreground">{`Piano salvato in: ${savedPath}`}</p>
      )}
    </div>
  );
}
