import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

// Merges class lists so that a caller's className wins over a component's defaults.
export function cn(...classi: ClassValue[]) {
  return twMerge(clsx(classi));
}
