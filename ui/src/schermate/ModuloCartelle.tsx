import { FolderOpen, FolderPlus, Trash2 } from "lucide-react";
import { useState } from "react";
import { toast } from "sonner";
import { IndicatorePasso } from "../components/IndicatorePasso";
import { RiquadroErrore } from "../components/RiquadroErrore";
import { SchermataCentrata } from "../components/SchermataCentrata";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardHeader, CardTitle } from "../components/ui/card";
import { Label } from "../components/ui/label";
import { Switch } from "../components/ui/switch";
import { salva_cartelle, scegli_cartella } from "../comandi";
import { aggiungi_sorgente, controlla_cartelle } from "../lib/cartelle";
import type { Impostazioni } from "../tipi";

// A picker that fails counts as a cancel.
async function chiedi_cartella(): Promise<string | null> {
  try {
    return await scegli_cartella();
  } catch {
    return null;
  }
}

export function ModuloCartelle({
  initial,
  modo,
  onComplete,
}: {
  initial: Impostazioni | null;
  modo: "onboarding" | "impostazioni";
  onComplete: () => void;
}) {
  const [sorgenti, setSorgenti] = useState(() => initial?.sorgenti ?? []);
  const [tuttoIlPc, setTuttoIlPc] = useState(() => initial?.tutto_il_pc ?? false);
  const [destinazione, setDestinazione] = useState(() => initial?.destinazione ?? "");
  const [errore, setErrore] = useState<string | null>(null);

  async function aggiungi() {
    const scelta = await chiedi_cartella();
    setSorgenti((attuali) => aggiungi_sorgente(attuali, scelta));
  }

  async function scegli_destinazione() {
    const scelta = await chiedi_cartella();
    if (scelta !== null) setDestinazione(scelta);
  }

  async function salva() {
    setErrore(null);
    const scelta = { sorgenti, tutto_il_pc: tuttoIlPc, destinazione };
    const problema = controlla_cartelle(scelta);
    if (problema) {
      setErrore(problema);
      return;
    }
    try {
      await salva_cartelle(scelta);
    } catch (e) {
      setErrore(String(e));
      return;
    }
    if (modo === "impostazioni") toast.success("Cartelle salvate.");
    onComplete();
  }

  const modulo = (
    <div className="flex flex-col gap-6">
      {errore && <RiquadroErrore messaggio={errore} />}
      <div className="flex items-center justify-between gap-4 rounded-lg border p-4">
        <div>
          <Label htmlFor="tutto-il-pc" className="font-bold">
            Tutto il PC
          </Label>
          <p className="mt-1 text-sm text-muted-foreground">Esclude sempre le cartelle di sistema</p>
        </div>
        <Switch id="tutto-il-pc" checked={tuttoIlPc} onCheckedChange={setTuttoIlPc} />
      </div>
      {!tuttoIlPc && (
        <section className="flex flex-col gap-2">
          <h3 className="font-semibold">Cartelle da sorvegliare</h3>
          {sorgenti.length > 0 && (
            <ul className="flex flex-col gap-2">
              {sorgenti.map((percorso) => (
                <li
                  key={percorso}
                  className="flex items-center justify-between gap-2 rounded-md border px-3 py-1.5"
                >
                  <span className="min-w-0 text-sm break-all">{percorso}</span>
                  <Button
                    variant="ghost"
                    size="icon"
                    className="size-7"
                    aria-label="Rimuovi"
                    onClick={() => setSorgenti((attuali) => attuali.filter((p) => p !== percorso))}
                  >
                    <Trash2 />
                  </Button>
                </li>
              ))}
            </ul>
          )}
          <Button variant="outline" className="self-start" onClick={aggiungi}>
            <FolderPlus />
            Aggiungi cartella…
          </Button>
        </section>
      )}
      <section className="flex flex-col gap-2">
        <h3 className="font-semibold">Cartella di destinazione</h3>
        {destinazione === "" ? (
          <p className="text-sm text-muted-foreground">(nessuna scelta)</p>
        ) : (
          <p className="text-sm break-all" data-testid="destinazione">
            {destinazione}
          </p>
        )}
        <Button variant="outline" className="self-start" onClick={scegli_destinazione}>
          <FolderOpen />
          Scegli destinazione…
        </Button>
      </section>
      <Button className="self-start" onClick={salva}>
        {modo === "onboarding" ? "Avanti" : "Salva"}
      </Button>
    </div>
  );

  if (modo === "impostazioni") {
    return (
      <div className="mx-auto flex w-full max-w-3xl flex-col gap-6 p-8">
        <header>
          <h1 className="text-2xl font-bold">Cartelle</h1>
          <p className="text-sm text-muted-foreground">
            Dove l'assistente cerca i file nuovi e dove li mette
          </p>
        </header>
        {modulo}
      </div>
    );
  }
  return (
    <SchermataCentrata>
      <IndicatorePasso passo={2} />
      <Card>
        <CardHeader>
          <CardTitle>Dove deve lavorare l'assistente?</CardTitle>
        </CardHeader>
        <CardContent>{modulo}</CardContent>
      </Card>
    </SchermataCentrata>
  );
}
