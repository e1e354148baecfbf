import { useEffect, useRef, useState } from "react";
import { AzioniFile } from "../components/AzioniFile";
import { CampoRicerca } from "../components/CampoRicerca";
import { RiquadroErrore } from "../components/RiquadroErrore";
import { SceltaMultipla } from "../components/Scelte";
import { Button } from "../components/ui/button";
import { ScrollArea } from "../components/ui/scroll-area";
import { Select } from "../components/ui/select";
import { aggiorna_indice_ricerca, cerca_file, stato_indice_ricerca } from "../comandi";
import {
  CATEGORIE_RICERCA,
  inizio_periodo,
  PERIODI,
  riga_indice,
  testo_senza_risultati,
  type Periodo,
} from "../lib/ricerca";
import type { Categoria, RisultatoRicerca, StatoIndiceRicerca } from "../tipi";

// Typing waits this long after the last change before it searches.
const RITARDO_RICERCA_MS = 150;

interface Richiesta {
  query: string;
  categorie: Categoria[];
  periodo: Periodo;
}

function RigaRisultato({
  risultato,
  onErrore,
}: {
  risultato: RisultatoRicerca;
  onErrore: (errore: string | null) => void;
}) {
  // Rows out of sight are not laid out until scrolled to: 200 of them would double the time
  // from the answer to the list on screen.
  return (
    <li className="flex items-center gap-4 rounded-lg border bg-card px-4 py-2 [content-visibility:auto] [contain-intrinsic-size:auto_3.25rem]">
      <div className="min-w-0 flex-1">
        <p className="truncate text-sm font-bold">{risultato.name}</p>
        <p className="truncate text-xs text-muted-foreground">{risultato.path}</p>
      </div>
      <AzioniFile path={risultato.path} onErrore={onErrore} />
    </li>
  );
}

export function SezioneRicerca() {
  const [richiesta, setRichiesta] = useState<Richiesta>({ query: "", categorie: [], periodo: "sempre" });
  const [risultati, setRisultati] = useState<RisultatoRicerca[]>([]);
  const [rispostaA, setRispostaA] = useState<string | null>(null);
  const [indice, setIndice] = useState<StatoIndiceRicerca | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const inAttesa = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const avviata = useRef(false);

  async function leggi_indice() {
    setErrore(null);
    try {
      setIndice(await stato_indice_ricerca());
    } catch (e) {
      setErrore(String(e));
    }
  }

  async function ricostruisci() {
    setErrore(null);
    try {
      await aggiorna_indice_ricerca();
      await leggi_indice();
    } catch (e) {
      setErrore(String(e));
    }
  }

  async function cerca({ query, categorie, periodo }: Richiesta) {
    setErrore(null);
    try {
      setRisultati(
        await cerca_file(query, { categorie, data_da: inizio_periodo(periodo), data_a: null }),
      );
      setRispostaA(query);
    } catch (e) {
      setErrore(String(e));
    }
  }

  function cambia(modifica: Partial<Richiesta>) {
    const nuova = { ...richiesta, ...modifica };
    setRichiesta(nuova);
    clearTimeout(inAttesa.current);
    inAttesa.current = undefined;
    if (nuova.query.trim() === "") {
      setRisultati([]);
      setRispostaA(null);
      return;
    }
    inAttesa.current = setTimeout(() => {
      inAttesa.current = undefined;
      // Where the benchmark starts its clock.
      performance.mark("velmasta:ricerca");
      void cerca(nuova);
    }, RITARDO_RICERCA_MS);
  }

  function scegli_categoria(categoria: string) {
    const c = categoria as Categoria;
    const { categorie } = richiesta;
    cambia({ categorie: categorie.includes(c) ? categorie.filter((x) => x !== c) : [...categorie, c] });
  }

  useEffect(() => {
    // Once per visit, also where a development build mounts the section twice.
    if (!avviata.current) {
      avviata.current = true;
      stato_indice_ricerca().then(
        (stato) => {
          setIndice(stato);
          if (stato.datato && !stato.in_aggiornamento) void ricostruisci();
        },
        (e) => setErrore(String(e)),
      );
    }
    return () => clearTimeout(inAttesa.current);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const { query, categorie, periodo } = richiesta;

  return (
    <div className="mx-auto flex min-h-0 w-full max-w-4xl flex-1 flex-col gap-4 p-8">
      <header>
        <h1 className="text-2xl font-bold">Cerca file</h1>
        <p className="text-sm text-muted-foreground">Tutti i file personali del PC, per nome, tipo o data</p>
      </header>

      <CampoRicerca
        autoFocus
        placeholder="Cerca tra i tuoi file (nome o cartella)…"
        value={query}
        onChange={(e) => cambia({ query: e.target.value })}
      />

      <SceltaMultipla valori={CATEGORIE_RICERCA} selezionati={categorie} onToggle={scegli_categoria} />

      <Select
        className="w-56"
        aria-label="Periodo"
        value={periodo}
        onChange={(e) => cambia({ periodo: e.target.value as Periodo })}
      >
        {PERIODI.map((p) => (
          <option key={p.id} value={p.id}>
            {p.etichetta}
          </option>
        ))}
      </Select>

      <div className="flex items-center justify-between gap-4 rounded-md bg-muted px-3 py-1.5 text-xs text-muted-foreground">
        <span>{indice && riga_indice(indice)}</span>
        <Button
          variant="outline"
          size="sm"
          className="h-7"
          disabled={indice?.in_aggiornamento ?? false}
          onClick={ricostruisci}
        >
          Aggiorna
        </Button>
      </div>

      {errore && <RiquadroErrore messaggio={errore} />}

      <ScrollArea className="min-h-0 flex-1">
        {risultati.length === 0 ? (
          <p className="py-12 text-center text-sm text-muted-foreground">
            {testo_senza_risultati(query, rispostaA)}
          </p>
        ) : (
          <ul className="flex flex-col gap-2" aria-label="Risultati">
            {risultati.map((r, i) => (
              <RigaRisultato
                key={`${i}:${r.path}`}
                risultato={r}
                onErrore={setErrore}
              />
            ))}
          </ul>
        )}
      </ScrollArea>
    </div>
  );
}
