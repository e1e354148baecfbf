import { SchermataCentrata } from "../components/SchermataCentrata";
import { RiquadroErrore } from "../components/RiquadroErrore";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../components/ui/card";
import { testo_non_spostati, testo_ripristino, testo_spostati } from "../lib/testi";
import type { EsitoAnnullamento, EsitoEsecuzione } from "../tipi";

export function Fatto({
  esito,
  errore,
  occupato,
  annullamento,
  onAnnulla,
}: {
  esito: EsitoEsecuzione;
  errore: string | null;
  occupato: boolean;
  annullamento: EsitoAnnullamento | null;
  onAnnulla: () => void;
}) {
  return (
    <SchermataCentrata>
      <Card>
        <CardHeader>
          <CardTitle>Velmasto completato</CardTitle>
          <CardDescription>{testo_spostati(esito.spostati)}</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col items-start gap-4">
          {errore && <RiquadroErrore messaggio={errore} />}
          {esito.falliti.length > 0 && (
            <details className="w-full text-sm">
              <summary className="cursor-pointer">{testo_non_spostati(esito.falliti.length)}</summary>
              <ul className="mt-2 flex flex-col gap-1">
                {esito.falliti.map((f, i) => (
                  <li key={i} className="text-xs break-all text-muted-foreground">
                    {`${f.path} — ${f.errore}`}
                  </li>
                ))}
              </ul>
            </details>
          )}
          <Button variant="outline" disabled={occupato || annullamento !== null} onClick={onAnnulla}>
            Annulla il velmasto
          </Button>
          {annullamento && <p className="text-sm">{testo_ripristino(annullamento)}</p>}
        </CardContent>
      </Card>
    </SchermataCentrata>
  );
}
