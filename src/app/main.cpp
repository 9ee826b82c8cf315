/*
 * Hands the process arguments to app_main and returns its exit code.
 */
#include "app/startup.hpp"

int main(int argc, char** argv) { return zov::app::app_main(argc, argv); }
