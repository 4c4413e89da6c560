/*
 * Hands the command line to qordel::run_cli and returns its exit code.
 */
#include "app.hpp"

int main(int argc, char** argv) { return qordel::run_cli(argc, argv); }
