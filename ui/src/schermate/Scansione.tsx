import { RiquadroErrore } from "../components/RiquadroErrore";
import { SchermataCentrata } from "../components/SchermataCentrata";
import { Button } from "../components/ui/button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "../components/ui/card";
import { testo_file_trovati } from "../lib/testi";

export function Scansione({
  errore,
  occupato,
  trovati,
  pianoPossibile,
  onScansiona,
  onCreaPiano,
}: {
  errore: string | null;
  occupato: boolean;
  trovati: number;
  // The plan is built from the stored scan: only once the last scan has been stored.
  pianoPossibile: boolean;
  onScansiona: () => void;
  onCreaPiano: () => void;
}) {
  return (
    <SchermataCentrata>
      <Card>
        <CardHeader>
          <CardTitle>Scansiona il PC</CardTitle>
          <CardDescription>Passo 1: scansiona il PC per trovare i file personali.</CardDescription>
        </CardHeader>
        <CardContent className="flex flex-col items-start gap-4">
          {errore && <RiquadroErrore messaggio={errore} />}
          <Button disabled={occupato} onClick={onScansiona}>
            {occupato ? "Scansione in corso…" : "Scansiona il PC"}
          </Button>
          {trovati > 0 && (
            <>
              <p className="font-bold">{testo_file_trovati(trovati)}</p>
              {pianoPossibile && (
                <Button disabled={occupato} onClick={onCreaPiano}>
                  Passo 2: crea il piano con l'AI
                </Button>
              )}
            </>
          )}
        </CardContent>
      </Card>
    </SchermataCentrata>
  );
}
