// Plan building, the mover and the organising passes.
