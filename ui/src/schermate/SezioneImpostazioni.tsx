import { useEffect, useState } from "react";
import { toast } from "sonner";
import { OpzioneInterruttore } from "../components/OpzioneInterruttore";
import { Button } from "../components/ui/button";
import {
  abilita_autostart,
  cambia_sorveglianza,
  carica_impostazioni,
  disabilita_autostart,
  imposta_notifiche,
  stato_autostart,
  stato_notifiche,
  stato_sorveglianza,
  stato_sorveglianza_reale,
} from "../comandi";
import { blocco_sorveglianza } from "../lib/opzioni";

// Reads one value; a failure leaves it unknown (null) and says so on the console.
function leggi<T>(comando: () => Promise<T>, riga: string, imposta: (valore: T | null) => void) {
  comando().then(imposta, (e) => {
    console.error(riga, e);
    imposta(null);
  });
}

// A flip shows the new value at once; a failed save reads the stored value back and says why.
function salva(
  comando: () => Promise<unknown>,
  dopo: () => void,
  rileggi: () => void,
  prefisso: string,
) {
  comando().then(dopo, (e) => {
    rileggi();
    toast.error(prefisso + String(e));
  });
}

export function SezioneImpostazioni({
  onRifaiIntervista,
  onAutostartCambiato,
}: {
  onRifaiIntervista: () => void;
  onAutostartCambiato: (attivo: boolean) => void;
}) {
  const [notifiche, setNotifiche] = useState<boolean | null>(null);
  const [autostart, setAutostart] = useState<boolean | null>(null);
  const [sorveglianza, setSorveglianza] = useState<boolean | null>(null);
  const [tuttoIlPc, setTuttoIlPc] = useState<boolean | null>(null);
  const [motivo, setMotivo] = useState<string | null>(null);

  const leggi_notifiche = () => leggi(stato_notifiche, "stato notifiche illeggibile:", setNotifiche);
  const leggi_sorveglianza = () =>
    leggi(stato_sorveglianza, "stato sorveglianza illeggibile:", setSorveglianza);
  const leggi_motivo = () =>
    leggi(
      async () => (await stato_sorveglianza_reale()).motivo,
      "stato reale della sorveglianza illeggibile:",
      (m) => setMotivo(m),
    );
  const leggi_autostart = () =>
    leggi(stato_autostart, "stato avvio automatico illeggibile:", (attivo) => {
      setAutostart(attivo);
      if (attivo !== null) onAutostartCambiato(attivo);
    });

  useEffect(() => {
    leggi_notifiche();
    leggi_autostart();
    leggi_sorveglianza();
    leggi_motivo();
    carica_impostazioni().then(
      (impostazioni) => setTuttoIlPc(impostazioni.tutto_il_pc),
      (e) => console.error("impostazioni illeggibili:", e),
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  function cambia_notifiche(attive: boolean) {
    setNotifiche(attive);
    salva(() => imposta_notifiche(attive), () => {}, leggi_notifiche, "Non ho potuto salvare la preferenza: ");
  }

  function cambia_autostart(attivo: boolean) {
    setAutostart(attivo);
    salva(
      attivo ? abilita_autostart : disabilita_autostart,
      () => onAutostartCambiato(attivo),
      leggi_autostart,
      "Non ho potuto cambiare l'avvio automatico: ",
    );
  }

  function cambia_osservazione(attiva: boolean) {
    setSorveglianza(attiva);
    salva(
      () => cambia_sorveglianza(attiva),
      leggi_motivo,
      leggi_sorveglianza,
      "Non ho potuto salvare la preferenza: ",
    );
  }

  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-8">
      <header className="mb-2">
        <h1 className="text-2xl font-bold">Impostazioni</h1>
        <p className="text-sm text-muted-foreground">Come si comporta l'assistente</p>
      </header>
      <OpzioneInterruttore
        titolo="Sistema i file appena arrivano"
        descrizione="Velmasta sorveglia le cartelle sorgente e sistema i file nuovi mentre usi il PC."
        attivo={sorveglianza}
        onCambia={cambia_osservazione}
        {...blocco_sorveglianza(tuttoIlPc, motivo)}
      />
      <OpzioneInterruttore
        titolo="Avvisami quando sistema i file"
        descrizione="Notifica di sistema a fine velmasto, e anche se qualche file non è stato spostato."
        attivo={notifiche}
        onCambia={cambia_notifiche}
      />
      <OpzioneInterruttore
        titolo="Avvia Velmasta all'accensione del PC"
        descrizione="L'assistente lavora da solo in background, senza aprire la finestra."
        attivo={autostart}
        onCambia={cambia_autostart}
      />
      <div className="flex items-center justify-between gap-4 rounded-lg border bg-card p-4">
        <div>
          <p className="font-bold">Rifai l'intervista</p>
          <p className="mt-1 text-sm text-muted-foreground">
            Cambia come l'assistente capisce le tue abitudini e i tuoi progetti.
          </p>
        </div>
        <Button variant="outline" onClick={onRifaiIntervista}>
          Apri
        </Button>
      </div>
    </div>
  );
}
