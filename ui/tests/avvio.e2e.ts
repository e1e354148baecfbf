import { expect, FIRST_START, test } from "./bridge";

test("a first start shows the welcome card with only the interview", async ({ bridge, page }) => {
  const risposta = await bridge.open();
  expect(risposta!.headers()["content-security-policy"]).toBe(
    "default-src 'self'; style-src 'self' 'unsafe-inline'",
  );
  await expect(page.getByRole("heading", { name: "Velmasta" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Inizia l'intervista" })).toBeVisible();
  await expect(page.getByRole("button", { name: "Usa il profilo salvato" })).toHaveCount(0);
  for (const cmd of Object.keys(FIRST_START)) expect(await bridge.called(cmd)).toEqual({});
});
