import { SchermataCentrata } from "../components/SchermataCentrata";
import { Button } from "../components/ui/button";
import { Card, CardDescription, CardFooter, CardHeader, CardTitle } from "../components/ui/card";

export function Benvenuto({
  haProfilo,
  onIntervista,
  onUsaProfilo,
}: {
  haProfilo: boolean;
  onIntervista: () => void;
  onUsaProfilo: () => void;
}) {
  return (
    <SchermataCentrata>
      <Card>
        <CardHeader>
          <CardTitle>Velmasta</CardTitle>
          <CardDescription>
            {"Organizza i file personali del tuo PC con l'aiuto dell'AI. I file di sistema non vengono toccati."}
          </CardDescription>
        </CardHeader>
        <CardFooter className="flex-wrap">
          <Button onClick={onIntervista}>
            {haProfilo ? "Rifai l'intervista" : "Inizia l'intervista"}
          </Button>
          {haProfilo && (
            <Button variant="outline" onClick={onUsaProfilo}>
              Usa il profilo salvato
            </Button>
          )}
        </CardFooter>
      </Card>
    </SchermataCentrata>
  );
}
