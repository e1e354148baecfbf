import { ChevronDown, ChevronRight, FolderPlus, History } from "lucide-react";
import { useEffect, useState } from "react";
import { AzioniFile } from "../components/AzioniFile";
import { CampoRicerca } from "../components/CampoRicerca";
import { RiquadroErrore } from "../components/RiquadroErrore";
import { Badge } from "../components/ui/badge";
import { Card } from "../components/ui/card";
import { storico_movimenti } from "../comandi";
import { nome_file, percorso_relativo } from "../lib/percorsi";
import { filtra_storico, riga_storico, testo_cartelle_nuove } from "../lib/storico";
import { conta_file, data_estesa } from "../lib/testi";
import type { VoceDiario } from "../tipi";

function CardGiro({
  giro,
  aperto,
  onApriChiudi,
  onErrore,
}: {
  giro: VoceDiario;
  aperto: boolean;
  onApriChiudi: () => void;
  onErrore: (errore: string | null) => void;
}) {
  const Freccia = aperto ? ChevronDown : ChevronRight;
  return (
    <Card className="gap-0 py-0">
      <button
        type="button"
        aria-expanded={aperto}
        onClick={onApriChiudi}
        className="flex w-full items-center gap-2 px-4 py-3 text-left text-sm outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50"
      >
        <Freccia className="size-4 shrink-0 text-muted-foreground" aria-hidden />
        <span className="font-bold">{data_estesa(giro.creato)}</span>
        <span className="text-muted-foreground">{conta_file(giro.spostamenti.length)}</span>
        {giro.cartelle_create.length > 0 && (
          <Badge variant="secondary" className="ml-auto">
            <FolderPlus aria-hidden />
            {testo_cartelle_nuove(giro.cartelle_create.length)}
          </Badge>
        )}
      </button>
      {aperto && (
        <ul className="divide-y border-t">
          {giro.spostamenti.map((m, i) => (
            <li key={i} className="flex items-center gap-4 px-4 py-2">
              <div className="min-w-0 flex-1">
                <p className="truncate text-sm font-bold">{nome_file(m.a)}</p>
                <p className="truncate text-xs text-muted-foreground">
                  {percorso_relativo(m.a, giro.destinazione_root) +
                    (m.rinominato ? " · rinominato per non sovrascrivere" : "")}
                </p>
              </div>
              <AzioniFile path={m.a} onErrore={onErrore} />
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

export function SezioneStorico() {
  const [giri, setGiri] = useState<VoceDiario[] | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [filtro, setFiltro] = useState("");
  const [aperti, setAperti] = useState<ReadonlySet<string>>(new Set());

  useEffect(() => {
    storico_movimenti().then(
      (letti) => {
        setGiri(letti);
        // The newest run opens by itself.
        if (letti[0]) setAperti(new Set([letti[0].id_run]));
      },
      (e) => setErrore(String(e)),
    );
  }, []);

  function apri_chiudi(id: string) {
    setAperti((attuali) => {
      const nuovi = new Set(attuali);
      if (!nuovi.delete(id)) nuovi.add(id);
      return nuovi;
    });
  }

  const mostrati = filtra_storico(giri, filtro);

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 p-8">
      <header>
        <h1 className="text-2xl font-bold">Storico</h1>
        <p className="text-sm text-muted-foreground">{riga_storico(giri)}</p>
      </header>

      {errore && <RiquadroErrore messaggio={errore} />}

      {giri && giri.length > 0 && (
        <CampoRicerca
          placeholder="Cerca un file fra quelli sistemati…"
          value={filtro}
          onChange={(e) => setFiltro(e.target.value)}
        />
      )}

      {giri && giri.length === 0 && (
        <Card className="flex-row items-center gap-4 px-6 text-sm text-muted-foreground">
          <History className="size-8 shrink-0" aria-hidden />
          <p>Qui compariranno tutti i file che Velmasta sistema, giro per giro, con la data e dove sono finiti.</p>
        </Card>
      )}

      {filtro.trim() !== "" && mostrati.length === 0 && (
        <p className="text-sm text-muted-foreground">Nessun file con questo nome.</p>
      )}

      {mostrati.map((giro) => (
        <CardGiro
          key={giro.id_run}
          giro={giro}
          aperto={aperti.has(giro.id_run)}
          onApriChiudi={() => apri_chiudi(giro.id_run)}
          onErrore={setErrore}
        />
      ))}
    </div>
  );
}
