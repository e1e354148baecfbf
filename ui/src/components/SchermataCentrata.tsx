import type { ReactNode } from "react";
import { cn } from "../lib/utils";

// An onboarding screen: one column centred on the light grey window, 28 rem wide (32 rem wide).
export function SchermataCentrata({ larga = false, children }: { larga?: boolean; children: ReactNode }) {
  return (
    <div className="flex flex-1 items-center justify-center p-8">
      <div className={cn("flex w-full flex-col gap-4", larga ? "max-w-lg" : "max-w-md")}>{children}</div>
    </div>
  );
}
