/*
 * Entry point: passes the arguments to host::run::run and returns its exit status.
 */
#include "run.hpp"

int main(int argc, char** argv) { return host::run::run(argc, argv); }
