// The update banner: it stands above the onboarding screens and at the top of the everyday
// frame. It comes with the updater; until then it shows nothing.
export function AvvisoAggiornamento() {
  return null;
}
