import { LoaderCircle } from "lucide-react";
import { SchermataCentrata } from "../components/SchermataCentrata";
import { Card, CardDescription, CardHeader, CardTitle } from "../components/ui/card";

// Shown while a long command runs ("organizzazione", "esecuzione").
export function SchermataAttesa({ titolo, testo }: { titolo: string; testo: string }) {
  return (
    <SchermataCentrata>
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            <LoaderCircle className="size-5 animate-spin text-primary" aria-hidden />
            {titolo}
          </CardTitle>
          <CardDescription>{testo}</CardDescription>
        </CardHeader>
      </Card>
    </SchermataCentrata>
  );
}
