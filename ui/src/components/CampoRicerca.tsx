import { Search } from "lucide-react";
import type { ComponentProps } from "react";
import { Input } from "./ui/input";

// A search field with the magnifying glass at its left.
export function CampoRicerca(props: ComponentProps<typeof Input>) {
  return (
    <div className="relative">
      <Search
        className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground"
        aria-hidden
      />
      <Input type="search" className="bg-background pl-9" {...props} />
    </div>
  );
}
