import { FolderPlus, RefreshCw, TriangleAlert, Undo2 } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { Contatore } from "../components/Contatore";
import { RiquadroErrore } from "../components/RiquadroErrore";
import { Badge } from "../components/ui/badge";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/card";
import { annulla_ultimo, esegui_incrementale, estensioni_non_sistemate, stato_diario } from "../comandi";
import {
  contatori,
  riga_dashboard,
  riga_estensioni,
  testo_altri,
  titolo_estensioni,
} from "../lib/dashboard";
import { cartella_di, nome_file } from "../lib/percorsi";
import { testo_ripristino } from "../lib/testi";
import { cn } from "../lib/utils";
import type { EsitoAnnullamento, EsitoEsecuzione, StatoDiario } from "../tipi";
import type { Sezione } from "./CornicePrincipale";

export function SezioneDashboard({
  autostartAttivo,
  sorgenti,
  onSezione,
}: {
  autostartAttivo: boolean;
  sorgenti: number;
  onSezione: (sezione: Sezione) => void;
}) {
  const [riepilogo, setRiepilogo] = useState<StatoDiario | null>(null);
  // The visit's own pass starts at once.
  const [occupato, setOccupato] = useState(true);
  // The same flag for the handlers, which must not wait for a render to see it.
  const inCorso = useRef(true);
  const avviata = useRef(false);
  const [ultimoGiro, setUltimoGiro] = useState<EsitoEsecuzione | null>(null);
  const [annullamento, setAnnullamento] = useState<EsitoAnnullamento | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [estensioni, setEstensioni] = useState<string[]>([]);

  async function aggiorna() {
    await stato_diario().then(setRiepilogo, (e) => setErrore(String(e)));
    await estensioni_non_sistemate().then(setEstensioni, () => setEstensioni([]));
  }

  // Ends a pass or an undo already under way: the journal is read again afterwards.
  async function concludi(operazione: Promise<void>) {
    try {
      await operazione;
      await aggiorna();
    } catch (e) {
      setErrore(String(e));
    } finally {
      inCorso.current = false;
      setOccupato(false);
    }
  }

  // One pass or undo at a time.
  function avvia(operazione: () => Promise<void>) {
    if (inCorso.current) return;
    inCorso.current = true;
    setOccupato(true);
    setErrore(null);
    void concludi(operazione());
  }

  const passo = () => esegui_incrementale().then(setUltimoGiro);

  const giro = () =>
    avvia(() => {
      setAnnullamento(null);
      return passo();
    });

  const annulla = () => avvia(() => annulla_ultimo().then(setAnnullamento));

  // Every visit tidies what arrived since the last pass; the journal is read meanwhile. The busy
  // flag starts set for this pass (and a development build's second mount starts nothing).
  useEffect(() => {
    if (avviata.current) return;
    avviata.current = true;
    void aggiorna();
    void concludi(passo());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const altri = riepilogo && testo_altri(riepilogo);

  return (
    <div className="mx-auto flex w-full max-w-4xl flex-col gap-6 p-8">
      <header>
        <h1 className="text-2xl font-bold">Dashboard</h1>
        <p className="text-sm text-muted-foreground">{riga_dashboard(occupato, ultimoGiro)}</p>
      </header>

      {errore && <RiquadroErrore messaggio={errore} />}

      {estensioni.length > 0 && (
        <div className="flex gap-3 rounded-lg border border-notice/50 bg-notice-background p-4 text-notice-foreground">
          <TriangleAlert className="mt-0.5 size-5 shrink-0 text-notice" aria-hidden />
          <div className="min-w-0">
            <p className="font-bold">{titolo_estensioni(estensioni.length)}</p>
            <p className="mt-1 text-sm break-words">{riga_estensioni(estensioni)}</p>
          </div>
        </div>
      )}

      <div
        className={cn(
          "flex gap-3 rounded-lg border p-4",
          autostartAttivo
            ? "border-primary/30 bg-accent"
            : "border-notice/50 bg-notice-background text-notice-foreground",
        )}
      >
        <span
          aria-hidden
          className={cn("mt-1.5 size-2 shrink-0 rounded-full", autostartAttivo ? "bg-primary" : "bg-notice")}
        />
        {autostartAttivo ? (
          <div>
            <p className="font-bold">L'assistente è attivo</p>
            <p className="text-sm text-muted-foreground">
              Parte da solo quando accendi il PC e sistema i file nuovi.
            </p>
          </div>
        ) : (
          <div>
            <p className="font-bold">L'assistente è in pausa</p>
            <p className="text-sm">
              Accendi «Avvia Velmasta all'accensione del PC» in Impostazioni per farlo lavorare da solo.
            </p>
          </div>
        )}
      </div>

      <div className="grid grid-cols-3 gap-4">
        {contatori(riepilogo, sorgenti).map((c) => (
          <Contatore
            key={c.etichetta}
            numero={c.numero}
            etichetta={c.etichetta}
            vaiA={c.vaiA}
            onClick={() => onSezione(c.sezione)}
          />
        ))}
      </div>

      {riepilogo && riepilogo.ultimi_spostamenti.length > 0 && (
        <Card role="region" aria-label="Ultimo velmasto" className="gap-4">
          <CardHeader className="flex-row items-center justify-between">
            <CardTitle className="text-lg">Ultimo velmasto</CardTitle>
            <Button
              variant="outline"
              size="sm"
              disabled={occupato || !riepilogo.annullabile}
              onClick={annulla}
            >
              <Undo2 />
              Annulla
            </Button>
          </CardHeader>
          <CardContent className="flex flex-col gap-2 text-sm">
            {riepilogo.ultimi_spostamenti.map((m, i) => {
              const cartella = cartella_di(m.a);
              return (
                <div key={i} className="flex min-w-0 items-center gap-2">
                  <span className="min-w-0 truncate">{nome_file(m.da)}</span>
                  <span className="text-muted-foreground">→</span>
                  <Badge variant="secondary">{nome_file(cartella)}</Badge>
                  {riepilogo.ultime_cartelle_create.includes(cartella) && (
                    <span className="flex items-center gap-1 text-xs text-primary">
                      <FolderPlus className="size-3.5" aria-hidden /> nuova
                    </span>
                  )}
                </div>
              );
            })}
            {altri && <p className="text-muted-foreground">{altri}</p>}
          </CardContent>
        </Card>
      )}

      {annullamento && <p className="text-sm">{testo_ripristino(annullamento)}</p>}

      <Button className="self-start" disabled={occupato} onClick={giro}>
        <RefreshCw className={cn(occupato && "animate-spin")} />
        {occupato ? "Controllo in corso…" : "Velmasta adesso"}
      </Button>
    </div>
  );
}
