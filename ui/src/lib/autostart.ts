// Start at login is proposed on, except to a user who completed an onboarding before and
// switched it off. Any failure proposes it on.
export async function scelta_iniziale(
  stato_autostart: () => Promise<boolean>,
  onboarding_completo: () => Promise<boolean>,
): Promise<boolean> {
  try {
    if (await stato_autostart()) return true;
    return !(await onboarding_completo());
  } catch {
    return true;
  }
}
