import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { PROFILO_PREDEFINITO } from "../lib/profilo";
import type { ProfiloUtente } from "../tipi";
import { Intervista } from "./Intervista";

function avvia(initial: ProfiloUtente | null = null) {
  const onComplete = vi.fn();
  render(<Intervista initial={initial} onComplete={onComplete} />);
  return { utente: userEvent.setup(), onComplete };
}

const avanti = () => screen.getByRole("button", { name: "Avanti" });
const indietro = () => screen.getByRole("button", { name: "Indietro" });

const domanda_attuale = () => Number(screen.getByText(/^DOMANDA \d+ DI 10$/).textContent!.split(" ")[1]);

async function vai_a(utente: ReturnType<typeof userEvent.setup>, domanda: number) {
  while (domanda_attuale() < domanda) await utente.click(avanti());
  expect(screen.getByText(`DOMANDA ${domanda} DI 10`)).toBeInTheDocument();
}

describe("Intervista", () => {
  it("keeps Avanti disabled on the first question until the job is not blank", async () => {
    const { utente } = avvia();
    expect(avanti()).toBeDisabled();
    expect(indietro()).toBeDisabled();
    const campo = screen.getByLabelText("Occupazione");
    expect(campo).toHaveFocus();
    await utente.type(campo, "   ");
    expect(avanti()).toBeDisabled();
    await utente.type(campo, "x");
    expect(avanti()).toBeEnabled();
  });

  it("sends the start values when only the first question is answered", async () => {
    const { utente, onComplete } = avvia();
    await utente.type(screen.getByLabelText("Occupazione"), "  grafico ");
    await vai_a(utente, 10);
    await utente.click(screen.getByRole("button", { name: "Fine" }));
    expect(onComplete).toHaveBeenCalledWith({ ...PROFILO_PREDEFINITO, occupazione: "  grafico " });
  });

  it("ranks the ways of grouping in the order clicked", async () => {
    const { utente } = avvia({ ...PROFILO_PREDEFINITO, occupazione: "x" });
    await vai_a(utente, 4);
    await utente.click(screen.getByRole("button", { name: "data" }));
    await utente.click(screen.getByRole("button", { name: "cliente" }));
    expect(screen.getByRole("button", { name: "data 1" })).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByRole("button", { name: "cliente 2" })).toBeInTheDocument();
    await utente.click(screen.getByRole("button", { name: "data 1" }));
    expect(screen.getByRole("button", { name: "data" })).toHaveAttribute("aria-pressed", "false");
    expect(screen.getByRole("button", { name: "cliente 1" })).toBeInTheDocument();
  });

  it("keeps a comma list's text as typed and shows the parsed list on return", async () => {
    const { utente, onComplete } = avvia({ ...PROFILO_PREDEFINITO, occupazione: "x" });
    await vai_a(utente, 6);
    const campo = screen.getByLabelText("Separate da virgola");
    await utente.type(campo, " Clienti ,, Fatture ,");
    expect(campo).toHaveValue(" Clienti ,, Fatture ,");
    await utente.click(avanti());
    await utente.click(indietro());
    expect(screen.getByLabelText("Separate da virgola")).toHaveValue("Clienti, Fatture");
    await vai_a(utente, 10);
    await utente.click(screen.getByRole("button", { name: "Fine" }));
    expect(onComplete.mock.calls[0]![0].cartelle_pilastro).toEqual(["Clienti", "Fatture"]);
  });

  it("starts from a saved profile and stores clients as a boolean", async () => {
    const salvato: ProfiloUtente = {
      ...PROFILO_PREDEFINITO,
      occupazione: "avvocato",
      ha_clienti: true,
      escludi: ["Archivio", "Tasse"],
    };
    const { utente, onComplete } = avvia(salvato);
    expect(screen.getByLabelText("Occupazione")).toHaveValue("avvocato");
    expect(avanti()).toBeEnabled();
    await vai_a(utente, 3);
    expect(screen.getByRole("button", { name: "sì" })).toHaveAttribute("aria-pressed", "true");
    await utente.click(screen.getByRole("button", { name: "no" }));
    await vai_a(utente, 10);
    expect(screen.getByLabelText("Separato da virgola")).toHaveValue("Archivio, Tasse");
    await utente.click(screen.getByRole("button", { name: "Fine" }));
    expect(onComplete).toHaveBeenCalledWith({ ...salvato, ha_clienti: false });
  });
});
