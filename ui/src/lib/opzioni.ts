// The rows of the settings section: a switch whose stored value may be unknown (null), and a row
// that may be locked with the reason shown in place of its description.

export interface StatoOpzione {
  descrizione: string;
  attivo: boolean | null;
  bloccato: boolean;
  ragioneBlocco?: string;
}

export function riga_opzione({ descrizione, attivo, bloccato, ragioneBlocco }: StatoOpzione): string {
  if (attivo === null && !bloccato) return "Non riesco a leggere come è messa questa opzione.";
  return ragioneBlocco ?? descrizione;
}

// The watch row is usable only once "Tutto il PC" is known to be off; then the program's own
// sentence on why the watch does not run, if any, takes the description's place.
export function blocco_sorveglianza(
  tuttoIlPc: boolean | null,
  motivo: string | null,
): { bloccato: boolean; ragioneBlocco?: string } {
  if (tuttoIlPc === true) {
    return {
      bloccato: true,
      ragioneBlocco:
        "Non disponibile quando sorvegli tutto il PC: i file nuovi vengono sistemati all'accensione.",
    };
  }
  if (tuttoIlPc === null) {
    return { bloccato: true, ragioneBlocco: "Non riesco a leggere le impostazioni delle cartelle." };
  }
  return motivo === null ? { bloccato: false } : { bloccato: false, ragioneBlocco: motivo };
}
