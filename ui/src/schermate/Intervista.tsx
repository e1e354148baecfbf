import { useState, type ReactNode } from "react";
import { IndicatorePasso } from "../components/IndicatorePasso";
import { SceltaMultipla, SceltaSingola } from "../components/Scelte";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from "../components/ui/card";
import { Input } from "../components/ui/input";
import { Label } from "../components/ui/label";
import {
  alterna,
  dividi_virgole,
  PROFILO_PREDEFINITO,
  VALORI_RAGGRUPPA_PER,
  VALORI_TIPI_FILE,
} from "../lib/profilo";
import type { ProfiloUtente } from "../tipi";

type Cambia = (modifica: Partial<ProfiloUtente>) => void;

interface Domanda {
  titolo: string;
  suggerimento?: string;
  controllo: (risposte: ProfiloUtente, cambia: Cambia) => ReactNode;
}

// A comma list: the field keeps what was typed while the list follows it; it starts again
// from the list each time the question is shown.
function CampoVirgole({
  id,
  etichetta,
  segnaposto,
  valori,
  onCambia,
}: {
  id: string;
  etichetta: string;
  segnaposto: string;
  valori: string[];
  onCambia: (valori: string[]) => void;
}) {
  const [testo, setTesto] = useState(() => valori.join(", "));
  return (
    <div className="flex flex-col gap-2">
      <Label htmlFor={id}>{etichetta}</Label>
      <Input
        id={id}
        placeholder={segnaposto}
        value={testo}
        onChange={(e) => {
          setTesto(e.target.value);
          onCambia(dividi_virgole(e.target.value));
        }}
      />
    </div>
  );
}

type CampoTesto = "uso_pc" | "separa_per_data" | "dettaglio_cartelle" | "lingua_nomi";
type CampoLista = "raggruppa_per" | "tipi_file" | "cartelle_pilastro" | "escludi";

function una_tra(campo: CampoTesto, opzioni: [string, string][]): Domanda["controllo"] {
  return (r, cambia) => (
    <SceltaSingola opzioni={opzioni} valore={r[campo]} onScegli={(v) => cambia({ [campo]: v })} />
  );
}

function alcune_tra(campo: CampoLista, valori: string[], ordinato = false): Domanda["controllo"] {
  return (r, cambia) => (
    <SceltaMultipla
      valori={valori}
      selezionati={r[campo]}
      ordinato={ordinato}
      onToggle={(v) => cambia({ [campo]: alterna(r[campo], v) })}
    />
  );
}

function lista_virgole(campo: CampoLista, etichetta: string, segnaposto: string): Domanda["controllo"] {
  return (r, cambia) => (
    <CampoVirgole
      id={campo}
      etichetta={etichetta}
      segnaposto={segnaposto}
      valori={r[campo]}
      onCambia={(v) => cambia({ [campo]: v })}
    />
  );
}

const DOMANDE: Domanda[] = [
  {
    titolo: "Che lavoro/attività fai?",
    controllo: (r, cambia) => (
      <div className="flex flex-col gap-2">
        <Label htmlFor="occupazione">Occupazione</Label>
        <Input
          id="occupazione"
          placeholder="es. grafico freelance"
          autoFocus
          value={r.occupazione}
          onChange={(e) => cambia({ occupazione: e.target.value })}
        />
      </div>
    ),
  },
  {
    titolo: "Usi il PC soprattutto per…",
    controllo: una_tra("uso_pc", [
      ["lavoro", "lavoro"],
      ["personale", "personale"],
      ["misto", "misto"],
    ]),
  },
  {
    titolo: "Lavori con clienti distinti?",
    controllo: (r, cambia) => (
      <SceltaSingola
        opzioni={[
          ["si", "sì"],
          ["no", "no"],
        ]}
        valore={r.ha_clienti ? "si" : "no"}
        onScegli={(v) => cambia({ ha_clienti: v === "si" })}
      />
    ),
  },
  {
    titolo: "Come pensi ai tuoi file?",
    suggerimento: "Clicca in ordine di priorità.",
    controllo: alcune_tra("raggruppa_per", VALORI_RAGGRUPPA_PER, true),
  },
  {
    titolo: "Che tipi di file gestisci di più?",
    controllo: alcune_tra("tipi_file", VALORI_TIPI_FILE),
  },
  {
    titolo: 'Hai cartelle "pilastro" da mantenere?',
    controllo: lista_virgole("cartelle_pilastro", "Separate da virgola", "es. Clienti, Fatture, Personale"),
  },
  {
    titolo: "Vuoi separare per data?",
    controllo: una_tra("separa_per_data", [
      ["no", "no"],
      ["anno", "per anno"],
      ["anno_mese", "per anno e mese"],
    ]),
  },
  {
    titolo: "Quanto dettaglio nelle cartelle?",
    controllo: una_tra("dettaglio_cartelle", [
      ["poche", "poche e ampie"],
      ["bilanciato", "bilanciato"],
      ["molte", "molte e specifiche"],
    ]),
  },
  {
    titolo: "In che lingua i nomi delle cartelle?",
    controllo: una_tra("lingua_nomi", [
      ["it", "italiano"],
      ["en", "inglese"],
    ]),
  },
  {
    titolo: "Qualcosa da NON riorganizzare o tenere separato?",
    controllo: lista_virgole("escludi", "Separato da virgola", "es. Progetti/BrandX"),
  },
];

export function Intervista({
  initial,
  onComplete,
}: {
  initial: ProfiloUtente | null;
  onComplete: (risposte: ProfiloUtente) => void;
}) {
  const [risposte, setRisposte] = useState<ProfiloUtente>(() => initial ?? PROFILO_PREDEFINITO);
  const [indice, setIndice] = useState(0);
  const domanda = DOMANDE[indice]!;
  const ultima = indice === DOMANDE.length - 1;
  const cambia: Cambia = (modifica) => setRisposte((r) => ({ ...r, ...modifica }));

  return (
    <>
      <IndicatorePasso passo={1} />
      <Card>
        <CardHeader>
          <p className="text-xs font-bold tracking-wide text-muted-foreground">
            {`DOMANDA ${indice + 1} DI ${DOMANDE.length}`}
          </p>
          <CardTitle>{domanda.titolo}</CardTitle>
          {domanda.suggerimento && <CardDescription>{domanda.suggerimento}</CardDescription>}
        </CardHeader>
        <CardContent key={indice}>{domanda.controllo(risposte, cambia)}</CardContent>
        <CardFooter>
          <Button
            disabled={indice === 0 && risposte.occupazione.trim() === ""}
            onClick={() => (ultima ? onComplete(risposte) : setIndice(indice + 1))}
          >
            {ultima ? "Fine" : "Avanti"}
          </Button>
          <Button variant="outline" disabled={indice === 0} onClick={() => setIndice(indice - 1)}>
            Indietro
          </Button>
        </CardFooter>
      </Card>
    </>
  );
}
