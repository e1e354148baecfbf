export function segna() {
  document.getElementById("root").textContent = "pronto";
}
