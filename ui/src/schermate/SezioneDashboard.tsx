import type { Sezione } from "./CornicePrincipale";

export function SezioneDashboard(props: {
  autostartAttivo: boolean;
  sorgenti: number;
  onSezione: (sezione: Sezione) => void;
}) {
  void props;
  return (
    <div className="mx-auto max-w-4xl p-8">
      <h1 className="text-2xl font-bold">Dashboard</h1>
    </div>
  );
}
