import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { Applicazione } from "./App";
import "./index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Applicazione />
  </StrictMode>,
);
