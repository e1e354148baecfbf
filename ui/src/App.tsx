import { useEffect, useState, type ReactNode } from "react";
import { ContenitoreAvvisi } from "./components/ContenitoreAvvisi";
import { RiquadroErrore } from "./components/RiquadroErrore";
import { SchermataCentrata } from "./components/SchermataCentrata";
import {
  abilita_autostart,
  annulla_ultimo,
  build_plan,
  carica_impostazioni,
  disabilita_autostart,
  esegui_piano,
  load_profile,
  onboarding_completo,
  save_index,
  save_plan,
  save_profile,
  scan_ambito,
  stato_autostart,
  versione_app,
} from "./comandi";
import { AnteprimaPiano } from "./schermate/AnteprimaPiano";
import { AvvisoAggiornamento } from "./schermate/AvvisoAggiornamento";
import { Benvenuto } from "./schermate/Benvenuto";
import { CornicePrincipale, type Sezione } from "./schermate/CornicePrincipale";
import { Fatto } from "./schermate/Fatto";
import { Intervista } from "./schermate/Intervista";
import { ModuloCartelle } from "./schermate/ModuloCartelle";
import { Scansione } from "./schermate/Scansione";
import { SchermataAttesa } from "./schermate/SchermataAttesa";
import { SezioneDashboard } from "./schermate/SezioneDashboard";
import { SezioneImpostazioni } from "./schermate/SezioneImpostazioni";
import { SezioneRicerca } from "./schermate/SezioneRicerca";
import { SezioneStorico } from "./schermate/SezioneStorico";
import { TuttoPronto } from "./schermate/TuttoPronto";
import type {
  EsitoAnnullamento,
  EsitoEsecuzione,
  FileRecord,
  Impostazioni,
  PianoVelmasto,
  ProfiloUtente,
} from "./tipi";

export type Schermata =
  | "benvenuto"
  | "intervista"
  | "ambito"
  | "tuttopronto"
  | "scansione"
  | "organizzazione"
  | "anteprima"
  | "esecuzione"
  | "fatto"
  | "loop";

const ignora = () => {};

export function Applicazione() {
  const [schermata, setSchermata] = useState<Schermata>("benvenuto");
  const [profilo, setProfilo] = useState<ProfiloUtente | null>(null);
  const [impostazioni, setImpostazioni] = useState<Impostazioni | null>(null);
  const [trovati, setTrovati] = useState<FileRecord[]>([]);
  // Whether "index.json" holds the files found last: the plan is built from it.
  const [indiceSalvato, setIndiceSalvato] = useState(false);
  const [piano, setPiano] = useState<PianoVelmasto | null>(null);
  const [occupato, setOccupato] = useState(false);
  const [salvataggio, setSalvataggio] = useState(false);
  const [percorsoPiano, setPercorsoPiano] = useState<string | null>(null);
  const [errore, setErrore] = useState<string | null>(null);
  const [esito, setEsito] = useState<EsitoEsecuzione | null>(null);
  const [annullamento, setAnnullamento] = useState<EsitoAnnullamento | null>(null);
  const [sezione, setSezione] = useState<Sezione>("dashboard");
  const [autostartAttivo, setAutostartAttivo] = useState(false);
  const [versione, setVersione] = useState("");

  useEffect(() => {
    load_profile().then(setProfilo, ignora);
    carica_impostazioni().then(setImpostazioni, ignora);
    onboarding_completo().then((completo) => {
      if (completo) setSchermata("loop");
    }, ignora);
    stato_autostart().then(setAutostartAttivo, (e) =>
      console.error("stato avvio automatico illeggibile:", e),
    );
    versione_app().then(setVersione, ignora);
  }, []);

  async function fine_intervista(risposte: ProfiloUtente) {
    setErrore(null);
    try {
      await save_profile(risposte);
    } catch (e) {
      setErrore(String(e));
      return;
    }
    setProfilo(risposte);
    setSchermata("ambito");
  }

  async function conferma_autostart(scelta: boolean) {
    try {
      if ((await stato_autostart()) !== scelta) {
        await (scelta ? abilita_autostart() : disabilita_autostart());
      }
      setAutostartAttivo(scelta);
    } catch (e) {
      console.error("avvio automatico non applicato:", e);
      stato_autostart().then(setAutostartAttivo, (e2) =>
        console.error("stato avvio automatico illeggibile:", e2),
      );
    }
    setSchermata("scansione");
  }

  async function scansiona() {
    setOccupato(true);
    setErrore(null);
    try {
      const files = await scan_ambito();
      setTrovati(files);
      setIndiceSalvato(false);
      await save_index(files);
      setIndiceSalvato(true);
    } catch (e) {
      setErrore(String(e));
    } finally {
      setOccupato(false);
    }
  }

  async function crea_piano() {
    if (!profilo) return;
    setOccupato(true);
    setErrore(null);
    setSchermata("organizzazione");
    try {
      setPiano(await build_plan(profilo));
      // A new plan has not been saved yet.
      setPercorsoPiano(null);
      setSchermata("anteprima");
    } catch (e) {
      setErrore(String(e));
      setSchermata("scansione");
    } finally {
      setOccupato(false);
    }
  }

  async function salva_piano() {
    if (!piano) return;
    setSalvataggio(true);
    setErrore(null);
    try {
      setPercorsoPiano(await save_plan(piano));
    } catch (e) {
      setErrore(String(e));
    } finally {
      setSalvataggio(false);
    }
  }

  async function esegui() {
    if (!piano || occupato) return;
    setOccupato(true);
    setErrore(null);
    setSchermata("esecuzione");
    try {
      setEsito(await esegui_piano(piano));
      // The undo of an earlier run does not belong to this one.
      setAnnullamento(null);
      setSchermata("fatto");
    } catch (e) {
      setErrore(String(e));
      setSchermata("anteprima");
    } finally {
      setOccupato(false);
    }
  }

  async function annulla() {
    setOccupato(true);
    setErrore(null);
    try {
      setAnnullamento(await annulla_ultimo());
    } catch (e) {
      setErrore(String(e));
    } finally {
      setOccupato(false);
    }
  }

  function sezione_corrente(): ReactNode {
    switch (sezione) {
      case "dashboard": {
        const sorgenti = !impostazioni ? 0 : impostazioni.tutto_il_pc ? 1 : impostazioni.sorgenti.length;
        return (
          <SezioneDashboard autostartAttivo={autostartAttivo} sorgenti={sorgenti} onSezione={setSezione} />
        );
      }
      case "storico":
        return <SezioneStorico />;
      case "ricerca":
        return <SezioneRicerca />;
      case "cartelle":
        return (
          <ModuloCartelle
            initial={impostazioni}
            modo="impostazioni"
            onComplete={() => carica_impostazioni().then(setImpostazioni, ignora)}
          />
        );
      case "impostazioni":
        return (
          <SezioneImpostazioni
            onRifaiIntervista={() => setSchermata("intervista")}
            onAutostartCambiato={setAutostartAttivo}
          />
        );
    }
  }

  function contenuto(): ReactNode {
    switch (schermata) {
      case "benvenuto":
        return (
          <Benvenuto
            haProfilo={profilo !== null}
            onIntervista={() => setSchermata("intervista")}
            onUsaProfilo={() => setSchermata("ambito")}
          />
        );
      case "intervista":
        return (
          <SchermataCentrata larga>
            {errore && <RiquadroErrore messaggio={errore} />}
            <Intervista initial={profilo} onComplete={fine_intervista} />
          </SchermataCentrata>
        );
      case "ambito":
        return (
          <ModuloCartelle
            initial={impostazioni}
            modo="onboarding"
            onComplete={() => setSchermata("tuttopronto")}
          />
        );
      case "tuttopronto":
        return (
          <TuttoPronto onConferma={conferma_autostart} onIndietro={() => setSchermata("ambito")} />
        );
      case "scansione":
        return (
          <Scansione
            errore={errore}
            occupato={occupato}
            trovati={trovati.length}
            pianoPossibile={indiceSalvato}
            onScansiona={scansiona}
            onCreaPiano={crea_piano}
          />
        );
      case "organizzazione":
        return (
          <SchermataAttesa
            titolo="Sto creando il piano"
            testo="L'AI sta creando il piano di velmasto… (può richiedere qualche minuto)"
          />
        );
      case "anteprima":
        return (
          piano && (
            <div className="mx-auto flex w-full max-w-3xl flex-col gap-6 p-8">
              {errore && <RiquadroErrore messaggio={errore} />}
              <AnteprimaPiano
                plan={piano}
                onSave={salva_piano}
                saving={salvataggio}
                savedPath={percorsoPiano}
                onExecute={esegui}
                executing={occupato}
              />
            </div>
          )
        );
      case "esecuzione":
        return <SchermataAttesa titolo="Sto spostando i file" testo="Non chiudere l'app." />;
      case "fatto":
        return (
          esito && (
            <Fatto
              esito={esito}
              errore={errore}
              occupato={occupato}
              annullamento={annullamento}
              onAnnulla={annulla}
            />
          )
        );
      case "loop":
        return (
          <CornicePrincipale
            sezione={sezione}
            onSezione={setSezione}
            autostartAttivo={autostartAttivo}
            versione={versione}
          >
            {sezione_corrente()}
          </CornicePrincipale>
        );
    }
  }

  // The banner keeps its place (and so its state) across the onboarding screens; leaving them
  // for "tuttopronto" or the everyday frame ends it, and coming back creates it again.
  const conAvviso = schermata !== "tuttopronto" && schermata !== "loop";
  return (
    <>
      <div className="flex min-h-screen flex-col bg-page">
        {conAvviso && <AvvisoAggiornamento />}
        {contenuto()}
      </div>
      <ContenitoreAvvisi />
    </>
  );
}
