import { expect, test } from "./bridge";
import { errorText } from "./onboarding";

async function rispondi_a_tutto(page: import("@playwright/test").Page) {
  const avanti = page.getByRole("button", { name: "Avanti" });
  await page.getByLabel("Occupazione").fill("  fotografa ");
  await avanti.click();
  await page.getByRole("button", { name: "personale" }).click();
  await avanti.click();
  await page.getByRole("button", { name: "sì" }).click();
  await avanti.click();
  await expect(page.getByText("Clicca in ordine di priorità.")).toBeVisible();
  for (const v of ["progetto", "cliente"]) await page.getByRole("button", { name: v, exact: true }).click();
  await avanti.click();
  for (const v of ["foto", "pdf&fatture"]) await page.getByRole("button", { name: v, exact: true }).click();
  await avanti.click();
  await page.getByLabel("Separate da virgola").fill("Clienti, , Stampe ,");
  await avanti.click();
  await page.getByRole("button", { name: "per anno e mese" }).click();
  await avanti.click();
  await page.getByRole("button", { name: "molte e specifiche" }).click();
  await avanti.click();
  await page.getByRole("button", { name: "inglese" }).click();
  await avanti.click();
  await page.getByLabel("Separato da virgola").fill("Progetti/BrandX");
}

const RISPOSTE = {
  occupazione: "  fotografa ",
  uso_pc: "personale",
  ha_clienti: true,
  raggruppa_per: ["progetto", "cliente"],
  tipi_file: ["foto", "pdf&fatture"],
  cartelle_pilastro: ["Clienti", "Stampe"],
  separa_per_data: "anno_mese",
  dettaglio_cartelle: "molte",
  lingua_nomi: "en",
  escludi: ["Progetti/BrandX"],
};

test("the ten answers are saved as the profile, then the folders follow", async ({ bridge, page }) => {
  await bridge.open({ save_profile: { ok: "/dati/profile.json" } });
  await page.getByRole("button", { name: "Inizia l'intervista" }).click();
  await rispondi_a_tutto(page);
  await page.getByRole("button", { name: "Fine" }).click();
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
  expect(await bridge.calls("save_profile")).toEqual([{ profile: RISPOSTE }]);
});

test("a failed save shows the program's text as it came and keeps the answers", async ({ bridge, page }) => {
  const testo = "Error: disco pieno — «profile.json» non scritto";
  await bridge.open({ save_profile: [{ err: testo }, { ok: "/dati/profile.json" }] });
  await page.getByRole("button", { name: "Inizia l'intervista" }).click();
  await rispondi_a_tutto(page);
  await page.getByRole("button", { name: "Fine" }).click();
  await expect(page.getByText("Qualcosa non è andato")).toBeVisible();
  await expect(errorText(page)).toHaveText(testo, { useInnerText: true });
  expect(await errorText(page).textContent()).toBe(testo);
  await expect(page.getByText("DOMANDA 10 DI 10")).toBeVisible();
  await expect(page.getByLabel("Separato da virgola")).toHaveValue("Progetti/BrandX");

  await page.getByRole("button", { name: "Fine" }).click();
  await expect(page.getByText("Dove deve lavorare l'assistente?")).toBeVisible();
  expect(await bridge.calls("save_profile")).toEqual([{ profile: RISPOSTE }, { profile: RISPOSTE }]);
});
