import { Download } from "lucide-react";
import { useEffect, useState } from "react";
import { controlla_aggiornamento, riavvia, scarica_e_installa } from "../comandi";
import { Button } from "../components/ui/button";
import type { AggiornamentoDisponibile } from "../tipi";

// The update banner: it stands above the onboarding screens and at the top of the everyday
// frame. It asks the updater once when it is created; nothing about updates is ever shown as an
// error.
export function AvvisoAggiornamento() {
  const [aggiornamento, setAggiornamento] = useState<AggiornamentoDisponibile | null>(null);
  const [installazione, setInstallazione] = useState(false);
  const [scartato, setScartato] = useState(false);

  useEffect(() => {
    let attivo = true;
    controlla_aggiornamento().then(
      (trovato) => {
        if (attivo && trovato) setAggiornamento(trovato);
      },
      () => {},
    );
    return () => {
      attivo = false;
    };
  }, []);

  if (!aggiornamento || scartato) return null;

  async function aggiorna(risorsa: number) {
    setInstallazione(true);
    try {
      await scarica_e_installa(risorsa);
      await riavvia();
    } catch {
      setInstallazione(false);
      setScartato(true);
    }
  }

  return (
    <div className="flex items-center gap-3 border-b border-primary bg-accent px-4 py-2 text-sm text-accent-foreground">
      <Download className="size-4 shrink-0" aria-hidden="true" />
      <p className="flex-1">{`Disponibile Velmasta ${aggiornamento.version}`}</p>
      <Button size="sm" disabled={installazione} onClick={() => aggiorna(aggiornamento.risorsa)}>
        {installazione ? "Aggiornamento…" : "Aggiorna ora"}
      </Button>
      <Button size="sm" variant="ghost" disabled={installazione} onClick={() => setScartato(true)}>
        Più tardi
      </Button>
    </div>
  );
}
