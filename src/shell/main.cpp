/*
 * Entry point: passes the arguments to the shell's run and returns its exit code.
 */
#include "shell/app.hpp"

int main(int argc, char** argv) { return velmasta::shell::run(argc, argv); }
