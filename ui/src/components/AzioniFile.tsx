import { ExternalLink, FolderOpen } from "lucide-react";
import { apri_file, rivela_in_cartella } from "../comandi";
import { Button } from "./ui/button";

// "Apri" and "Apri cartella" of a file in a list. onErrore is called with null as the command
// starts and with the program's text when it fails.
export function AzioniFile({ path, onErrore }: { path: string; onErrore: (errore: string | null) => void }) {
  async function esegui(comando: (path: string) => Promise<null>) {
    onErrore(null);
    try {
      await comando(path);
    } catch (e) {
      onErrore(String(e));
    }
  }
  return (
    <>
      <Button variant="outline" size="sm" onClick={() => esegui(apri_file)}>
        <ExternalLink />
        Apri
      </Button>
      <Button variant="outline" size="sm" onClick={() => esegui(rivela_in_cartella)}>
        <FolderOpen />
        Apri cartella
      </Button>
    </>
  );
}
