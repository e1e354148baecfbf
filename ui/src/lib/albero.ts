import type { PianoVelmasto, Spostamento } from "../tipi";

export interface Nodo {
  nome: string;
  // Children in order of first appearance, one per name.
  figli: Map<string, Nodo>;
  file: Spostamento[];
}

function nuovo_nodo(nome: string): Nodo {
  return { nome, figli: new Map(), file: [] };
}

// The plan's destinations as a folder tree. Destinations are always written with "/"; a
// backslash is part of a name.
export function costruisci_albero(piano: PianoVelmasto): Nodo {
  const radice = nuovo_nodo("");
  for (const spostamento of piano.spostamenti) {
    let nodo = radice;
    for (const pezzo of spostamento.destinazione.split("/")) {
      if (pezzo === "") continue;
      let figlio = nodo.figli.get(pezzo);
      if (!figlio) {
        figlio = nuovo_nodo(pezzo);
        nodo.figli.set(pezzo, figlio);
      }
      nodo = figlio;
    }
    nodo.file.push(spostamento);
  }
  return radice;
}
