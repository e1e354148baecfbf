// Path texts as the program sends them: Windows ("\") or POSIX ("/") separators alike.

function senza_barre_finali(testo: string): string {
  return testo.replace(/\\+$/, "");
}

function ultimo_separatore(testo: string): number {
  return Math.max(testo.lastIndexOf("\\"), testo.lastIndexOf("/"));
}

export function nome_file(percorso: string): string {
  const p = senza_barre_finali(percorso);
  return p.slice(ultimo_separatore(p) + 1);
}

export function cartella_di(percorso: string): string {
  const p = senza_barre_finali(percorso);
  const i = ultimo_separatore(p);
  return i < 0 ? p : p.slice(0, i);
}

// The folder of a file as seen from a root folder, for lists that are already inside the root.
export function percorso_relativo(percorso: string, radice: string): string {
  const cartella = cartella_di(percorso);
  const r = senza_barre_finali(radice);
  if (r === "" || !cartella.toLowerCase().startsWith(r.toLowerCase())) return cartella;
  const resto = cartella.slice(r.length).replace(/^[\\/]+/, "");
  return resto === "" ? "(la cartella principale)" : resto;
}

// The last piece of a path split at "\" and "/" (empty when the path ends in a separator).
export function ultimo_pezzo(percorso: string): string {
  return percorso.slice(ultimo_separatore(percorso) + 1);
}
