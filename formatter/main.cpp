/*
 * Hands the command line to LoadnRun, whose result becomes the exit status.
 */
#include "formatter/run_control.h"

int main(int argc, char** argv) {
    return LoadnRun(argc, argv);
}
