import { Check } from "lucide-react";
import { useEffect, useState } from "react";
import { IndicatorePasso } from "../components/IndicatorePasso";
import { SchermataCentrata } from "../components/SchermataCentrata";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardDescription, CardFooter, CardHeader, CardTitle } from "../components/ui/card";
import { onboarding_completo, stato_autostart } from "../comandi";
import { scelta_iniziale } from "../lib/autostart";
import { cn } from "../lib/utils";

export function TuttoPronto({
  onConferma,
  onIndietro,
}: {
  onConferma: (scelta: boolean) => void;
  onIndietro: () => void;
}) {
  // Unknown (null) until the start-at-login state has been read.
  const [scelta, setScelta] = useState<boolean | null>(null);

  useEffect(() => {
    let attivo = true;
    void scelta_iniziale(stato_autostart, onboarding_completo).then((s) => {
      if (attivo) setScelta(s);
    });
    return () => {
      attivo = false;
    };
  }, []);

  return (
    <SchermataCentrata>
      <IndicatorePasso passo={3} />
      <Card>
        <CardHeader>
          <CardTitle>Tutto pronto</CardTitle>
          <CardDescription>Velmasta ha capito come lavori e sa dove mettere i file.</CardDescription>
        </CardHeader>
        <CardContent>
          <button
            type="button"
            role="checkbox"
            aria-checked={scelta === true}
            disabled={scelta === null}
            onClick={() => setScelta(!scelta)}
            className="flex w-full items-start gap-3 rounded-lg border border-primary bg-accent p-4 text-left transition-opacity outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50 disabled:opacity-50"
          >
            <span
              className={cn(
                "mt-0.5 flex size-5 shrink-0 items-center justify-center rounded border border-primary",
                scelta === true && "bg-primary text-primary-foreground",
              )}
            >
              {scelta === true && <Check className="size-4" />}
            </span>
            <span>
              <span className="block font-bold">Avvia Velmasta all'accensione del PC</span>
              <span className="mt-1 block text-sm text-muted-foreground">
                Consigliato: l'assistente sistema i file nuovi da solo, senza che tu apra nulla.
              </span>
            </span>
          </button>
        </CardContent>
        <CardFooter>
          <Button disabled={scelta === null} onClick={() => onConferma(scelta === true)}>
            Inizia a velmastare
          </Button>
          <Button variant="outline" onClick={onIndietro}>
            Indietro
          </Button>
        </CardFooter>
      </Card>
    </SchermataCentrata>
  );
}
