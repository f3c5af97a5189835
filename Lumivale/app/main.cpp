/*
 * Passes the command line to the application class and returns its exit code.
 */
#include "app/LumivaleApp.h"

int main(int argc, char** argv) { return lumivale::LumivaleApp::main(argc, argv); }
